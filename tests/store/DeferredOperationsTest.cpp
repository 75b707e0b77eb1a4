#include "PageCache.h"
#include "SmallRecordsHistory.h"
#include "WorkspaceTestSupport.h"
#include "base/AtomicFile.h"
#include "base/Json.h"
#include "store/HistoryDiskWriter.h"
#include "store/HistoryLoader.h"
#include "store/HistoryPreload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

using namespace storetest;

namespace {

// A file large enough for the start's read to leave the runs' operations
// undecoded, as our writer writes it.
const QByteArray& largeFile()
{
    static const QByteArray bytes = historydocument::encode(smallRecordsHistory(90, 50));
    return bytes;
}

const History& eagerHistory()
{
    static const History history = historydocument::decode(largeFile());
    return history;
}

const QDateTime now = QDateTime::fromSecsSinceEpoch(1772600767, Qt::UTC);

struct WrittenFile {
    CacheTestFolder dir;
    QString path = dir.filePath(QStringLiteral("workspace.json"));
    explicit WrittenFile(const QByteArray& bytes, bool evictable = false) : dir(evictable) { atomicfile::write(path, bytes); }
};

qsizetype undecodedRuns(const History& history)
{
    return std::count_if(history.runs.begin(), history.runs.end(),
                         [](const ::Run& run) { return run.operations.isUndecoded(); });
}

// Whether the file is read from the page cache through a mapping, or read
// into memory.
class DeferredOperationsOf : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!GetParam() && evictablePlace().isEmpty())
            GTEST_SKIP() << kNoEvictablePlace;
    }
    void written(const WrittenFile& file) const
    {
        ASSERT_TRUE(file.dir.isValid());
        if (!GetParam())
            ASSERT_TRUE(evicted(file.path));
    }
};

std::string pathName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "mapped" : "read";
}

// The runs' operations are left undecoded, then decoded on first use into
// what the whole read gives; a run's copies share the one decode, an edit
// takes a list of the run's own, and a save of the history, most of it
// never decoded, writes the file's bytes again.
TEST_P(DeferredOperationsOf, DecodeOnFirstUseIntoWhatTheWholeReadGives)
{
    ASSERT_GT(largeFile().size(), 4 << 20);
    const WrittenFile file(largeFile(), !GetParam());
    written(file);
    HistoryLoad load = historyloader::read(file.path, now, 0, true);
    ASSERT_EQ(load.outcome, HistoryLoad::Outcome::loaded) << load.problem.toStdString();
    ASSERT_NE(load.deferred, nullptr);
    const qsizetype withOperations = std::count_if(eagerHistory().runs.begin(), eagerHistory().runs.end(),
                                                   [](const ::Run& run) { return run.operations.has_value(); });
    ASSERT_GT(withOperations, 1000);
    EXPECT_EQ(load.deferred->count(), withOperations);
    EXPECT_EQ(undecodedRuns(load.history), withOperations);

    History& history = load.history;
    const qsizetype index = history.runs.size() / 2;
    const ::Run copy = history.runs.at(index);
    ASSERT_TRUE(copy.operations.isUndecoded());
    EXPECT_EQ(copy.operations.get(), eagerHistory().runs.at(index).operations.get());
    EXPECT_FALSE(history.runs.at(index).operations.isUndecoded());  // decoded for both
    EXPECT_EQ(undecodedRuns(history), withOperations - 1);

    EXPECT_EQ(historydocument::encode(history), largeFile());
    EXPECT_EQ(undecodedRuns(history), 0);
    EXPECT_TRUE(history == eagerHistory());

    ::Run edited = copy;
    edited.operations->removeLast();
    EXPECT_EQ(copy.operations.get(), eagerHistory().runs.at(index).operations.get());
    EXPECT_EQ(edited.operations->size(), copy.operations->size() - 1);
    EXPECT_TRUE(load.deferred->finish(2));
}

// Two threads that read the same runs' operations first at the same time
// get the one decoded list each, equal to the whole read's.
TEST_P(DeferredOperationsOf, FirstUseFromTwoThreadsDecodesOnce)
{
    const WrittenFile file(largeFile(), !GetParam());
    written(file);
    const HistoryLoad load = historyloader::read(file.path, now, 0, true);
    ASSERT_EQ(load.outcome, HistoryLoad::Outcome::loaded);
    const QList<::Run> first = load.history.runs;
    const QList<::Run> second = load.history.runs;
    std::vector<const RunOperations::Value*> seenFirst(size_t(first.size())), seenSecond(size_t(second.size()));
    std::latch start(2);
    auto readAll = [&start](const QList<::Run>& runs, std::vector<const RunOperations::Value*>& seen) {
        start.arrive_and_wait();
        for (qsizetype i = 0; i < runs.size(); ++i)
            seen[size_t(i)] = &runs.at(i).operations.get();
    };
    std::thread one(readAll, std::cref(first), std::ref(seenFirst));
    std::thread two(readAll, std::cref(second), std::ref(seenSecond));
    one.join();
    two.join();
    for (qsizetype i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        if (first.at(i).operations.pending())
            EXPECT_EQ(seenFirst[size_t(i)], seenSecond[size_t(i)]);
        ASSERT_EQ(*seenFirst[size_t(i)], eagerHistory().runs.at(i).operations.get());
    }
    EXPECT_EQ(undecodedRuns(load.history), 0);
    EXPECT_TRUE(load.deferred->finish(2));
}

INSTANTIATE_TEST_SUITE_P(Paths, DeferredOperationsOf, testing::Bool(), pathName);

// Operations that do not decode, found only after the start showed the
// history: each read alone as none, and the workspace ends as a start that
// decoded everything would have: the file kept aside byte for byte, named in
// the notice, a fresh history, nothing written over the file.
struct MalformedCase {
    const char* name;
    const char* from;
    const char* to;
    friend void PrintTo(const MalformedCase& row, std::ostream* out) { *out << row.name; }
};

class MalformedOperations : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedOperations, EndAsTheWholeReadWould)
{
    QByteArray bytes = largeFile();
    const qsizetype at = bytes.lastIndexOf(GetParam().from);
    ASSERT_GT(at, bytes.indexOf("\"runs\":["));
    bytes.replace(at, qsizetype(qstrlen(GetParam().from)), GetParam().to);

    QString expectedProblem;
    try {
        historydocument::decode(bytes);
    } catch (const JsonDecodeError& error) {
        expectedProblem = error.message();
    }
    ASSERT_FALSE(expectedProblem.isEmpty());

    {
        const WrittenFile file(bytes);
        HistoryLoad load = historyloader::read(file.path, now, 0, true);
        ASSERT_EQ(load.outcome, HistoryLoad::Outcome::loaded);
        ASSERT_NE(load.deferred, nullptr);
        qsizetype none = 0;
        for (const ::Run& run : load.history.runs)
            none += run.operations.has_value() ? 0 : 1;
        EXPECT_EQ(none, 1);
        EXPECT_FALSE(load.deferred->finish(2));
        const HistoryLoad whole = historyloader::read(file.path, now);
        EXPECT_EQ(whole.outcome, HistoryLoad::Outcome::movedAside);
        EXPECT_EQ(whole.problem, expectedProblem);
    }

    WorkspaceHome home;
    home.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), bytes);
    const QString kept = home.historyPath() + QStringLiteral(".unreadable-20260304-050607");
    historypreload::start(home.historyPath());
    const auto workspace = std::make_unique<Workspace>(home.environment());
    async::runBlocking(workspace->load());
    EXPECT_EQ(historypreload::take(home.historyPath()), nullptr);  // taken by the load
    // The start's save waits: nothing is written over the file meanwhile.
    HistoryDiskWriter::shared().flush(home.historyPath());
    EXPECT_TRUE(readFile(home.historyPath()) == bytes || readFile(kept) == bytes);
    async::runBlocking(workspace->flushed());
    EXPECT_EQ(readFile(kept), bytes);
    ASSERT_TRUE(workspace->notice().has_value());
    EXPECT_TRUE(workspace->notice()->contains(kept)) << workspace->notice()->toStdString();
    EXPECT_TRUE(workspace->history().conversations.isEmpty());
    EXPECT_TRUE(home.storedHistory().conversations.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedOperations,
    testing::Values(MalformedCase{"syntaxError", "\"isShell\":true", "\"isShell\":tru"},
                    MalformedCase{"unknownState", "\"state\":\"applied\"", "\"state\":\"sideways\""},
                    MalformedCase{"requiredKeyMissing", "\"icon\":\"terminal\",", ""},
                    MalformedCase{"textForANumber", "\"addedLines\":", "\"addedLines\":\"12\",\"x\":"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// A run's operations the direct reader stops at part way, though Qt reads
// them (a key with a lone surrogate, a name with an escape where the reader
// takes plain ASCII only): the run's list is read whole through Qt's tree,
// not kept as far as the reader came, so no operation after the stop is lost.
struct StopCase {
    const char* name;
    const char* to;  // in place of the first command's icon of a run
    friend void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }
};

class StoppedOperations : public testing::TestWithParam<StopCase> {
protected:
    // The large file with the case's text in place of a run's first command's icon.
    QByteArray stoppedFile() const
    {
        QByteArray bytes = largeFile();
        const QByteArray from = "\"icon\":\"terminal\"";
        const qsizetype at = bytes.indexOf(from, bytes.indexOf("\"runs\":["));
        if (at > 0)
            bytes.replace(at, from.size(), GetParam().to);
        return bytes;
    }
};

TEST_P(StoppedOperations, KeepEveryOperationAfterTheStop)
{
    const QByteArray bytes = stoppedFile();
    ASSERT_NE(bytes, largeFile());
    const History eager = historydocument::decode(bytes);

    const WrittenFile file(bytes);
    HistoryLoad load = historyloader::read(file.path, now, 0, true);
    ASSERT_EQ(load.outcome, HistoryLoad::Outcome::loaded) << load.problem.toStdString();
    ASSERT_NE(load.deferred, nullptr);
    ASSERT_EQ(load.history.runs.size(), eager.runs.size());
    qsizetype changed = -1;
    for (qsizetype i = 0; i < eager.runs.size(); ++i) {
        SCOPED_TRACE(i);
        if (changed < 0 && load.history.runs.at(i).operations.isUndecoded()
            && eager.runs.at(i).operations->size() > 1 && eager.runs.at(i).operations->first().icon == QStringLiteral("terminal"))
            changed = i;
        ASSERT_EQ(load.history.runs.at(i).operations.get(), eager.runs.at(i).operations.get());
    }
    EXPECT_GE(changed, 0) << "a deferred run with operations after the stop";
    EXPECT_TRUE(load.deferred->finish(2));
}

// The same runs read only after the load's check, from the file itself.
TEST_P(StoppedOperations, KeepEveryOperationAfterTheStopReadFromTheFile)
{
    const QByteArray bytes = stoppedFile();
    ASSERT_NE(bytes, largeFile());
    const History eager = historydocument::decode(bytes);

    const WrittenFile file(bytes);
    HistoryLoad load = historyloader::read(file.path, now, 0, true);
    ASSERT_EQ(load.outcome, HistoryLoad::Outcome::loaded) << load.problem.toStdString();
    ASSERT_NE(load.deferred, nullptr);
    const qsizetype deferred = load.deferred->count();
    ASSERT_TRUE(load.deferred->finish(2));
    ASSERT_EQ(load.history.runs.size(), eager.runs.size());
    EXPECT_EQ(undecodedRuns(load.history), deferred);
    for (qsizetype i = 0; i < eager.runs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(load.history.runs.at(i).operations.get(), eager.runs.at(i).operations.get());
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedOperations,
                         testing::Values(StopCase{"loneSurrogateKey", "\"\\ud800\":0,\"icon\":\"terminal\""},
                                         StopCase{"escapedName", "\"icon\":\"termin\\u0061l\""}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A file rewritten in place (a longer history) while its mapping is decoded:
// what the mapping gave is not used, and the load gives what the file now
// holds. The rewrite lands as soon as the file shows among the mappings.
TEST(DeferredOperations, AFileRewrittenWhileItsMappingIsDecodedIsReadAgain)
{
    const QByteArray newer = historydocument::encode(smallRecordsHistory(100, 50));
    ASSERT_GT(newer.size(), largeFile().size());
    const WrittenFile file(largeFile());
    const QByteArray path = QFile::encodeName(QFileInfo(file.path).canonicalFilePath());
    std::atomic<bool> loaded{false};
    std::atomic<bool> rewritten{false};
    std::thread writer([&] {
        while (!loaded) {
            QFile maps(QStringLiteral("/proc/self/maps"));
            if (!maps.open(QIODevice::ReadOnly) || !maps.readAll().contains(path))
                continue;
            const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            rewritten = fd >= 0 && ::pwrite(fd, newer.constData(), size_t(newer.size()), 0) == newer.size();
            ::close(fd);
            return;
        }
    });
    HistoryLoad load = historyloader::read(file.path, now, 0, true);
    loaded = true;
    writer.join();
    ASSERT_TRUE(rewritten) << "the file was mapped and rewritten during the load";
    ASSERT_EQ(load.outcome, HistoryLoad::Outcome::loaded) << load.problem.toStdString();
    EXPECT_TRUE(load.history == historydocument::decode(newer));
    if (load.deferred)
        EXPECT_TRUE(load.deferred->finish(2));
}

// A start over a large file through the real store: the early read leaves the
// operations undecoded, the window may read them meanwhile, and the start's
// save writes what a start that decoded everything writes; the runs nobody
// read stay undecoded after it, and read later from the file the start read
// (since replaced by the save) give what the whole read gave.
TEST(DeferredOperations, TheStartSavesWhatAWholeReadSaves)
{
    WorkspaceHome whole;
    whole.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), largeFile());
    const auto reference = whole.open();
    const QByteArray expected = readFile(whole.historyPath());

    WorkspaceHome home;
    home.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), largeFile());
    historypreload::start(home.historyPath());
    auto workspace = std::make_unique<Workspace>(home.environment());
    workspace->holdStartupSave();
    async::runBlocking(workspace->load());
    const ::Run& last = workspace->history().runs.last();
    EXPECT_EQ(last.operations.get(), eagerHistory().runs.last().operations.get());
    async::runBlocking(workspace->flushed());
    EXPECT_GT(undecodedRuns(workspace->history()), 1000);
    EXPECT_EQ(readFile(home.historyPath()), expected);
    EXPECT_TRUE(workspace->history() == reference->history());
    EXPECT_EQ(undecodedRuns(workspace->history()), 0);
}

// A file changed in place after the read: the operations left undecoded may
// no longer be what was read, and the load is not whole.
TEST(DeferredOperations, AFileChangedAfterTheReadIsNotWhole)
{
    const WrittenFile file(largeFile());
    const HistoryLoad load = historyloader::read(file.path, now, 0, true);
    ASSERT_NE(load.deferred, nullptr);
    const int fd = ::open(QFile::encodeName(file.path).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "{", 1, 0), 1);
    ::close(fd);
    EXPECT_FALSE(load.deferred->finish(2));
}

}  // namespace
