#include "SmallRecordsHistory.h"
#include "WorkspaceTestSupport.h"
#include "store/HistoryLoader.h"
#include "store/HistoryPreload.h"
#include "store/LostOperationsCopy.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storetest;

namespace {

// Large enough for the start's read to leave the runs' operations undecoded.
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

const QString keptPattern = QStringLiteral("workspace.json.unreadable-*");

QStringList keptCopies(const WorkspaceHome& home)
{
    return QDir(home.appFolder()).entryList({keptPattern}, QDir::Files);
}

// The file the start read, changed in place through a descriptor opened
// before the start: with the same byte (its identity alone changes) or cut.
enum class Change { rewritten, truncated };

void change(int descriptor, Change how)
{
    if (how == Change::rewritten)
        ASSERT_EQ(::pwrite(descriptor, "{", 1, 0), 1);
    else
        ASSERT_EQ(::ftruncate(descriptor, largeFile().size() / 2), 0);
}

// A start over the large file, with a descriptor of the file it reads.
struct LargeStart {
    WorkspaceHome home;
    int original = -1;
    std::unique_ptr<Workspace> workspace;

    LargeStart()
    {
        home.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), largeFile());
        original = ::open(QFile::encodeName(home.historyPath()).constData(), O_WRONLY | O_CLOEXEC);
        historypreload::start(home.historyPath());
        workspace = std::make_unique<Workspace>(home.environment());
        workspace->holdStartupSave();
        async::runBlocking(workspace->load());
    }
    ~LargeStart() { ::close(original); }

    const QList<::Run>& runs() const { return workspace->history().runs; }
    bool append(const QString& text)
    {
        workspace->appendOutsideRun(Message::make(false, text), workspace->history().conversations.first().id);
        return async::runBlocking(workspace->persist());
    }
};

const ::Run* eagerRun(const QUuid& id)
{
    return eagerHistory().run(id);
}

bool holdsMessage(const History& history, const QString& text)
{
    const QList<Message>& messages = history.conversations.first().messages;
    return std::any_of(messages.begin(), messages.end(), [&](const Message& message) { return message.text == text; });
}

struct LossCase {
    const char* name;
    bool beforeFirstSave;  // changed once the start's check passed, before its save
    Change how;
};

void PrintTo(const LossCase& row, std::ostream* out)
{
    *out << row.name;
}

class LostOperations : public testing::TestWithParam<LossCase> {};

// The runs' operations can no longer be read back for a save: the save goes
// on without them and holds everything else, and it first keeps the file it
// replaces (the one that still holds them, unless it was cut) aside under the
// name of a file the store cannot use, saying so once. Later saves go on with
// no second copy and no second notice.
TEST_P(LostOperations, TheSavesGoOnAndTheReplacedFileIsKeptAsideOnce)
{
    const LossCase& row = GetParam();
    LargeStart start;
    ASSERT_GE(start.original, 0);
    QUuid read;  // a run whose operations were read before the change
    QByteArray replaced;
    const auto changeFile = [&] {
        const auto found = std::find_if(start.runs().begin(), start.runs().end(),
                                        [](const ::Run& run) { return run.operations.isUndecoded(); });
        ASSERT_NE(found, start.runs().end());
        read = found->id;
        ASSERT_TRUE(found->operations.has_value());
        change(start.original, row.how);
        replaced = readFile(start.home.historyPath());
    };
    if (row.beforeFirstSave)
        QObject::connect(start.workspace.get(), &Workspace::operationsSettled, changeFile);
    async::runBlocking(start.workspace->flushed());
    if (!row.beforeFirstSave) {
        ASSERT_TRUE(keptCopies(start.home).isEmpty());
        changeFile();
        EXPECT_TRUE(start.append(QStringLiteral("后台的答复")));
    }
    ASSERT_FALSE(read.isNull());

    const QStringList copies = keptCopies(start.home);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = start.home.appFolder() + u'/' + copies.first();
    EXPECT_EQ(readFile(copy), replaced);
    EXPECT_EQ(start.workspace->notice(), lostoperationscopy::notice(copy));
    if (row.how == Change::rewritten) {
        const History kept = historydocument::decode(readFile(copy));
        for (const ::Run& run : start.runs())
            ASSERT_EQ(kept.run(run.id)->operations.get(), eagerRun(run.id)->operations.get());
    }

    start.workspace->setNotice(std::nullopt);
    EXPECT_TRUE(start.append(QStringLiteral("再一条答复")));
    EXPECT_EQ(start.workspace->notice(), std::nullopt);
    EXPECT_EQ(keptCopies(start.home), copies);
    const HistoryLoad stored = historyloader::read(start.home.historyPath(), QDateTime::currentDateTimeUtc());
    ASSERT_EQ(stored.outcome, HistoryLoad::Outcome::loaded) << stored.problem.toStdString();
    EXPECT_TRUE(holdsMessage(stored.history, QStringLiteral("再一条答复")));
    EXPECT_EQ(stored.history.conversations.size(), eagerHistory().conversations.size());
    EXPECT_EQ(stored.history.runs.size(), eagerHistory().runs.size());
    EXPECT_EQ(stored.history.run(read)->operations.get(), eagerRun(read)->operations.get());
    const ::Run& unread = stored.history.runs.at(stored.history.runs.size() / 2);
    ASSERT_NE(unread.id, read);
    EXPECT_FALSE(unread.operations.has_value());
}

INSTANTIATE_TEST_SUITE_P(Changes, LostOperations,
                         testing::Values(LossCase{"rewrittenBeforeTheFirstSave", true, Change::rewritten},
                                         LossCase{"truncatedBeforeTheFirstSave", true, Change::truncated},
                                         LossCase{"rewrittenAfterTheFirstSave", false, Change::rewritten},
                                         LossCase{"truncatedAfterTheFirstSave", false, Change::truncated}),
                         [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// A read of a run's operations that failed while the file looked changed
// (its time moved, then set back) keeps the file held: the next save writes
// them as the file holds them, keeps no copy aside and says nothing.
TEST(FailedOperationsRead, KeepsTheFileForTheNextSave)
{
    LargeStart start;
    ASSERT_GE(start.original, 0);
    async::runBlocking(start.workspace->flushed());
    const qsizetype index = start.runs().size() / 2;
    const QUuid target = start.runs().at(index).id;
    ASSERT_TRUE(eagerRun(target)->operations.has_value());
    ASSERT_TRUE(start.runs().at(index).operations.isUndecoded());

    struct stat before {};
    ASSERT_EQ(::fstat(start.original, &before), 0);
    const timespec moved[2] = {before.st_atim, {before.st_mtim.tv_sec + 60, before.st_mtim.tv_nsec}};
    ASSERT_EQ(::futimens(start.original, moved), 0);
    EXPECT_FALSE(start.runs().at(index).operations.has_value());
    const timespec back[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(start.original, back), 0);

    EXPECT_TRUE(start.append(QStringLiteral("后台的答复")));
    EXPECT_TRUE(keptCopies(start.home).isEmpty());
    EXPECT_EQ(start.workspace->notice(), std::nullopt);
    const History stored = start.home.storedHistory();
    EXPECT_TRUE(holdsMessage(stored, QStringLiteral("后台的答复")));
    EXPECT_EQ(stored.run(target)->operations.get(), eagerRun(target)->operations.get());
}

struct EditCase {
    const char* name;
    std::function<void(RunOperations&, const ChatOperation&)> edit;
};

void PrintTo(const EditCase& row, std::ostream* out)
{
    *out << row.name;
}

class EditOfLostOperations : public testing::TestWithParam<EditCase> {};

// A run whose operations failed to be read back, edited the ways the app
// edits a run's operations: the edit starts from none, and the save that
// writes the edited run keeps the file holding the operations it had aside,
// saying so; the other runs keep theirs.
TEST_P(EditOfLostOperations, KeepsTheFileHoldingTheRunsOperationsAside)
{
    LargeStart start;
    ASSERT_GE(start.original, 0);
    async::runBlocking(start.workspace->flushed());
    const QByteArray saved = readFile(start.home.historyPath());
    const qsizetype index = start.runs().size() / 2;
    const QUuid target = start.runs().at(index).id;
    ASSERT_TRUE(eagerRun(target)->operations.has_value());
    for (qsizetype i = 0; i < start.runs().size(); ++i) {
        if (i != index)
            (void)start.runs().at(i).operations.get();
    }
    ASSERT_TRUE(start.runs().at(index).operations.isUndecoded());
    change(start.original, Change::rewritten);
    ASSERT_FALSE(start.runs().at(index).operations.has_value());

    ChatOperation added;
    added.id = QUuid::createUuid();
    added.title = QStringLiteral("运行命令");
    start.workspace->modifyHistory([&](History& history) { GetParam().edit(history.run(target)->operations, added); });
    ASSERT_TRUE(async::runBlocking(start.workspace->persist()));

    const QStringList copies = keptCopies(start.home);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = start.home.appFolder() + u'/' + copies.first();
    EXPECT_EQ(readFile(copy), saved);
    EXPECT_EQ(historydocument::decode(saved).run(target)->operations.get(), eagerRun(target)->operations.get());
    EXPECT_EQ(start.workspace->notice(), lostoperationscopy::notice(copy));
    const History stored = start.home.storedHistory();
    EXPECT_EQ(stored.run(target)->operations.get(), RunOperations::Value(QList<ChatOperation>{added}));
    for (const ::Run& run : stored.runs) {
        if (run.id != target)
            ASSERT_EQ(run.operations.get(), eagerRun(run.id)->operations.get());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditOfLostOperations,
    testing::Values(EditCase{"appendWhenNone",
                             [](RunOperations& operations, const ChatOperation& added) {
                                 if (!operations)
                                     operations = QList<ChatOperation>{};
                                 operations->append(added);
                             }},
                    EditCase{"edit", [](RunOperations& operations,
                                        const ChatOperation& added) { operations.edit() = QList<ChatOperation>{added}; }},
                    EditCase{"emplace", [](RunOperations& operations, const ChatOperation& added) {
                                 operations.emplace(QList<ChatOperation>{added});
                             }}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

}  // namespace
