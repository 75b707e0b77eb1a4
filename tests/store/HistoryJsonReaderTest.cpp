/*
 * Holds the history reader to one rule: for the same bytes it gives the same records, or the same
 * error text, as decoding through Qt's JSON tree. Most tests build a document as bytes and pass it
 * to sameAsTree, which runs both decoders through outcomeOf and, unless told not to, reads the
 * bytes once more while a feeder thread reports them piece by piece. The documents come from
 * fixtures, generated histories, single values spliced into a template, hand-written layouts and
 * good trees with one part changed. Further tests decode directly to check what equality cannot
 * show: shared strings and lists, exact list capacity and the number of helper threads.
 */
#include "GeneratedHistory.h"
#include "RunHeavyHistory.h"
#include "SmallRecordsHistory.h"
#include "StoreTestSupport.h"
#include "store/HistoryDocument.h"
#include "store/HistoryJsonReader.h"
#include "store/RunStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <thread>

using namespace storetest;
using historyjsonreader::ReadReport;

namespace {

// What a reading gave: the history, or the error's full message.
struct Outcome {
    // Set when the read succeeded, and then error is an empty string; on failure it is empty and
    // error holds the message.
    std::optional<History> history;
    QString error;
};

// Turns a read into a value so that a success and a failure can be compared alike. Only
// JsonDecodeError is caught: any other exception leaves the helper and fails the test that called
// it, rather than passing for a decode error.
Outcome outcomeOf(const std::function<History()>& read)
{
    try {
        return {read(), QString()};
    } catch (const JsonDecodeError& error) {
        return {std::nullopt, error.message()};
    }
}

// The document decoded while a thread hands its bytes over in uneven small
// pieces, so that values, keys and numbers are cut at every kind of place.
History decodeArriving(const QByteArray& bytes, int threads, ReadReport* report)
{
    // The bytes are already complete in memory; what arrives is only the count of them that may be
    // read. The feeder uses this object and the bytes by reference, so both must outlive it, which
    // the joins below ensure.
    historyjsonreader::ArrivingBytes arriving;
    std::thread feeder([&] {
        // Seeded with the document's size, so the same document is cut at the same places on each
        // run. Only the timing between the two threads varies.
        std::mt19937 random(qsizetype(bytes.size()));
        // The largest step follows the document's size: 30,000 bytes give steps of 1 to 100 bytes,
        // so about 600 pieces. Below 2,400 bytes the limit stays at 8, so that even a small
        // document comes in several pieces, and for very large ones it stops at 65,536.
        const int largest = int(std::clamp<qsizetype>(bytes.size() / 300, 8, 1 << 16));
        qsizetype size = 0;
        while (size < bytes.size()) {
            // size is the running total, not the length of one piece, and is held to the
            // document's length so that the last step cannot announce bytes beyond its end.
            size = std::min(bytes.size(), size + std::uniform_int_distribution<int>(1, largest)(random));
            arriving.arrived(size, false);
            // Giving up the processor after some of the pieces varies how far the reader gets
            // between two of them, so it both catches up with the feeder and falls behind it.
            if (size % 3 == 0)
                std::this_thread::yield();
        }
        // The end is told apart from the last bytes: the loop may already have reported the full
        // size with false. For an empty document the loop does not run and this is the only call,
        // with a size of 0.
        arriving.arrived(size, true);
    });
    // The feeder must be joined on both ways out, since destroying a thread that is still joinable
    // ends the program. After a failed decode it still runs through its remaining pieces, and then
    // the error goes on to the caller unchanged.
    try {
        History history = historyjsonreader::decode(bytes.constData(), arriving, threads, report);
        feeder.join();
        return history;
    } catch (...) {
        feeder.join();
        throw;
    }
}

// Says whether sameAsTree adds the reading over arriving bytes, which starts a feeder thread for
// each document; tests with thousands of documents pass no.
enum class Arriving { no, too };

// The reader must give exactly what Qt's tree gives: the same records (and
// the same bytes when written back, so number signs and string units match)
// or the same error text; with Arriving::too also over bytes still arriving.
::testing::AssertionResult sameAsTree(const QByteArray& bytes, int threads = 0, ReadReport* report = nullptr,
                                      Arriving arriving = Arriving::too)
{
    // The tree's outcome is the reference. The report is filled by the second reading alone, so
    // what a caller finds in it describes the decode over complete bytes.
    const Outcome tree = outcomeOf([&] { return historyjsonreader::decodeTree(bytes); });
    const Outcome fast = outcomeOf([&] { return historyjsonreader::decode(bytes, threads, report); });
    // Two failures with equal messages count as the same, so a passing result does not tell
    // whether the document decoded. Tests that need a failure or a success must check that
    // themselves.
    if (tree.history.has_value() != fast.history.has_value() || tree.error != fast.error) {
        return ::testing::AssertionFailure() << "tree: " << (tree.history ? "decoded" : tree.error.toStdString())
                                             << "\nfast: " << (fast.history ? "decoded" : fast.error.toStdString());
    }
    // The arriving reading is compared with the fast one, which by now agrees with the tree in
    // success and error text. It gets a report of its own so that the caller's is not overwritten.
    if (arriving == Arriving::too) {
        ReadReport arrivingReport;
        const Outcome late = outcomeOf([&] { return decodeArriving(bytes, threads, &arrivingReport); });
        if (late.history.has_value() != fast.history.has_value() || late.error != fast.error ||
            (late.history && !(*late.history == *fast.history))) {
            return ::testing::AssertionFailure() << "while arriving: "
                                                 << (late.history ? "decoded" : late.error.toStdString());
        }
        // Compared only when the caller asked for a report. The use of the tree must not depend on
        // how the bytes come in, so a caller's check on wholeTree and treeRecords covers this
        // reading too.
        if (report && (arrivingReport.wholeTree != report->wholeTree || arrivingReport.treeRecords != report->treeRecords))
            return ::testing::AssertionFailure() << "while arriving, other records went through the tree";
    }
    // Nothing is left to compare when both failed, as their messages were found equal above.
    if (tree.history) {
        if (!(*tree.history == *fast.history))
            return ::testing::AssertionFailure() << "the records differ";
        // Equality of the records is not enough, because -0.0 == 0.0 is true for doubles. Written
        // back, the two differ as text, so the encoded bytes show a lost sign.
        const QByteArray treeBytes = historydocument::encode(*tree.history);
        const QByteArray fastBytes = historydocument::encode(*fast.history);
        if (treeBytes != fastBytes)
            return ::testing::AssertionFailure() << firstDifference(fastBytes, treeBytes);
    }
    return ::testing::AssertionSuccess();
}

// A QJsonDocument holds an object or an array at its top and nothing else. A plain value passed
// here would come out as an empty array, so callers wrap it in an array first.
QByteArray compactOf(const QJsonValue& value)
{
    return value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
}

// Builds on the full fixture, which must have a first conversation with two messages and at least
// two runs, and replaces texts, dates and a version with values at the edges of what JSON and
// doubles can carry.
History nastyHistory()
{
    QString nasty;
    // The 128 ASCII units include NUL, the other control characters, the quote and the backslash,
    // so the encoded text mixes escaped and plain characters.
    for (char16_t unit = 0; unit < 0x80; ++unit)
        nasty += QChar(unit);
    nasty += QStringLiteral("汉字 🇨🇳 é \u2028 \u00a0 \ufffe");
    nasty += QChar(0xd800);  // lone high surrogate
    // Keeps the two surrogates apart. Next to each other, 0xd800 and 0xdc00 would form one valid
    // character and neither would be alone.
    nasty += QStringLiteral("x");
    nasty += QChar(0xdc00);  // lone low surrogate
    History history = historydocument::decode(fixture(QStringLiteral("full-history.json")));
    history.conversations[0].title = nasty;
    history.conversations[0].messages[0].text = nasty.repeated(3);
    history.conversations[0].messages[0].createdAt = Timestamp{-0.0};
    // This is 2^53 + 1, which a double cannot hold; the literal itself becomes 9007199254740992,
    // and that is the value that must come back.
    history.conversations[0].messages[1].createdAt = Timestamp{9007199254740993.0};
    // The qint64 operand makes the sum 64 bits wide. It is 2147483654, seven past the largest
    // 32-bit value, so a reader that went through 32 bits would change it.
    history.conversations[0].messages[1].extras().version = std::numeric_limits<qint32>::max() + qint64(7);
    history.runs[0].steps.append(nasty);
    history.runs[0].created = Timestamp{-0.5};
    history.runs[0].finishedAt = Timestamp{1e21};
    history.runs[0].traceUpdatedAt = Timestamp{1.0 / 3.0};
    // The smallest positive double, a subnormal, and below it the largest finite one: rounding
    // either the wrong way gives zero or infinity.
    history.runs[1].created = Timestamp{4.9406564584124654e-324};
    history.runs[1].finishedAt = Timestamp{1.7976931348623157e308};
    return history;
}

// Whole documents the app writes or may find: the reader takes every element
// itself (nothing falls back to the slow tree) and gives Qt's result.
struct DocumentCase {
    const char* name;
    // A function and not the bytes themselves, so a document is built inside the test that uses it
    // and not while the cases are being listed.
    std::function<QByteArray()> bytes;
    int threads;
    // GoogleTest finds this by argument lookup when it prints a parameter. Without it, the raw
    // memory of the struct would be printed.
    friend void PrintTo(const DocumentCase& row, std::ostream* out) { *out << row.name; }
};

class ReaderOverDocuments : public testing::TestWithParam<DocumentCase> {};

TEST_P(ReaderOverDocuments, MatchesTheTreeAndReadsEveryElementItself)
{
    const QByteArray bytes = GetParam().bytes();
    ReadReport report;
    // An EXPECT, so the counts below are still reported when the comparison fails, which helps to
    // tell a wrong result from an unwanted use of the tree.
    EXPECT_TRUE(sameAsTree(bytes, GetParam().threads, &report));
    EXPECT_FALSE(report.wholeTree);
    EXPECT_EQ(report.treeRecords, 0);
    // The two checks above would also hold for a reader that reported nothing; this one shows that
    // records really were read directly.
    EXPECT_GT(report.directRecords, 0);
}

// The thread counts are part of the cases: 0 leaves the number to the reader, 1 keeps the work on
// the caller, and the rest split the records among several threads. The same fixture appears
// indented and compact, so white space between tokens is covered with the same content.
INSTANTIATE_TEST_SUITE_P(
    Documents, ReaderOverDocuments,
    testing::Values(
        DocumentCase{"everyFieldIndented", [] { return fixture(QStringLiteral("full-history.json")); }, 0},
        DocumentCase{"everyFieldCompact",
                     [] { return historydocument::encode(historydocument::decode(fixture(QStringLiteral("full-history.json")))); }, 0},
        DocumentCase{"requiredOnly", [] { return fixture(QStringLiteral("minimal-history.json")); }, 0},
        DocumentCase{"generatedOneThread", [] { return historydocument::encode(generatedHistory(12, 9, 500, 1)); }, 1},
        DocumentCase{"generatedManyThreads", [] { return historydocument::encode(generatedHistory(40, 7, 300, 2)); }, 8},
        DocumentCase{"generatedIndented",
                     [] { return QJsonDocument(generatedHistory(5, 4, 200, 3).toJson()).toJson(QJsonDocument::Indented); }, 3},
        DocumentCase{"oddTextsAndNumbers", [] { return historydocument::encode(nastyHistory()); }, 2},
        DocumentCase{"runHeavy", [] { return historydocument::encode(runHeavyHistory(8, 12)); }, 4},
        DocumentCase{"smallRecords", [] { return historydocument::encode(smallRecordsHistory(9, 14)); }, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// How many threads a decode starts beside the caller: as asked, or with 0,
// one per core but no more than the document has batches of bytes for, so a
// small file is read without starting a thread per core.
struct ThreadsCase {
    const char* name;
    std::function<QByteArray()> bytes;
    int threads;
    // Works the expected count out from the document's size, since for a large file it depends on
    // both that size and the cores of the machine running the test.
    std::function<int(qsizetype bytes)> helpers;
    friend void PrintTo(const ThreadsCase& row, std::ostream* out) { *out << row.name; }
};

class ReaderThreads : public testing::TestWithParam<ThreadsCase> {};

TEST_P(ReaderThreads, StartsAsManyHelpersAsTheDocumentHasWorkFor)
{
    const QByteArray bytes = GetParam().bytes();
    ReadReport report;
    // The arriving reading is left out because its helper count goes to a separate report and is
    // not compared, so it would add nothing to this test.
    EXPECT_TRUE(sameAsTree(bytes, GetParam().threads, &report, Arriving::no));
    EXPECT_EQ(report.helperThreads, GetParam().helpers(bytes.size())) << bytes.size() << " bytes";
}

// The caller reads too and is not counted as a helper, which is why asking for 4 threads expects 3
// helpers, even for a small file.
INSTANTIATE_TEST_SUITE_P(
    Documents, ReaderThreads,
    testing::Values(
        ThreadsCase{"smallFileByDefault", [] { return fixture(QStringLiteral("full-history.json")); }, 0,
                    [](qsizetype) { return 0; }},
        ThreadsCase{"emptyHomeByDefault", [] { return historydocument::encode(History::fallback()); }, 0,
                    [](qsizetype) { return 0; }},
        ThreadsCase{"smallFileAsAsked", [] { return fixture(QStringLiteral("full-history.json")); }, 4,
                    [](qsizetype) { return 3; }},
        ThreadsCase{"largeFileByDefault", [] { return historydocument::encode(smallRecordsHistory(60, 40)); }, 0,
                    [](qsizetype size) {
                        // Over a megabyte: a helper for each further 256 KiB, as many as there are cores.
                        EXPECT_GT(size, 1 << 20);
                        // Batches are limited by cores, and one of them is the caller's. A file of
                        // 1.5 MiB has 6 batches: on 4 cores that is min(6, 4) - 1 = 3 helpers, on
                        // 16 cores 6 - 1 = 5.
                        return int(std::clamp<qsizetype>(size / (256 * 1024), 1, QThread::idealThreadCount())) - 1;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every value of the full fixture in turn replaced by another kind, or its
// key removed: the reader fails exactly where and how the tree fails, and
// takes what it takes.
std::optional<QJsonValue> mutated(const QJsonValue& node, const QList<QJsonValue>& path, qsizetype at,
                                  const std::optional<QJsonValue>& replacement)
{
    // The end of the path: the value here is exchanged, or an empty optional tells the level above
    // to remove it. Only that one level sees the empty optional, as the levels higher up get a
    // changed container back. With an empty path and no replacement the whole result would be
    // empty, so callers must pass at least one step.
    if (at == path.size())
        return replacement;
    const QJsonValue step = path.at(at);
    if (node.isObject()) {
        // Qt's JSON containers are values, so each level changes its own copy and hands it up, and
        // the tree passed in stays as it was for the next change. For the path runs, 0, id the run
        // is changed first, then put into the list, then the list into the root.
        QJsonObject object = node.toObject();
        const QString key = step.toString();
        const auto inner = mutated(object.value(key), path, at + 1, replacement);
        if (inner)
            object.insert(key, *inner);
        else
            object.remove(key);
        return object;
    }
    QJsonArray array = node.toArray();
    // A step is a string under an object and a number under an array, which is why paths are lists
    // of QJsonValue.
    const qsizetype index = step.toInteger();
    const auto inner = mutated(array.at(index), path, at + 1, replacement);
    if (inner)
        array.replace(index, *inner);
    else
        array.removeAt(index);
    return array;
}

// Walks the tree depth first and lists the path of each value below the root, a container before
// its contents: {"a":[7]} gives "a" and then "a", 0. The one path list is shared by all levels, so
// each step appended must be removed again after the call, or later siblings would get wrong
// paths.
void collectPaths(const QJsonValue& node, QList<QJsonValue>& path, QList<QList<QJsonValue>>& paths)
{
    // The root itself is left out, which gives mutated the non-empty path it needs.
    if (!path.isEmpty())
        paths.append(path);
    if (node.isObject()) {
        // Kept in a local because each toObject() call returns a new object, while begin() and
        // end() must belong to the same one.
        const QJsonObject object = node.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            path.append(it.key());
            collectPaths(it.value(), path, paths);
            path.removeLast();
        }
    } else if (node.isArray()) {
        const QJsonArray array = node.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            path.append(i);
            collectPaths(array.at(i), path, paths);
            path.removeLast();
        }
    }
}

// An operation's read paths and preview path share its detail's string only
// where they are equal to it; every other path reads back as it was.
TEST(ReaderOverOperations, ShareTheDetailOnlyWithEqualPaths)
{
    auto operation = [](const QString& detail, const QStringList& readPaths, const std::optional<QString>& filePath) {
        ChatOperation op;
        op.id = QUuid::createUuid();
        op.title = QStringLiteral("读取文件");
        op.icon = QStringLiteral("doc.text.magnifyingglass");
        op.detail = detail;
        // An empty list leaves the field unset, as a missing file path leaves the preview unset,
        // so each operation below carries just the paths its case is about.
        if (!readPaths.isEmpty())
            op.sourceReadPaths = readPaths;
        if (filePath) {
            OperationCodePreview preview;
            preview.fileName = filePath->section(u'/', -1);
            preview.filePath = filePath;
            preview.content = QStringLiteral("x = 1\n");
            op.codePreview = preview;
        }
        return op;
    };
    // The two paths have the same length and differ in one letter, so neither equal length nor an
    // equal beginning is enough to share the string.
    const QString a = QStringLiteral("/home/user/src/a.py");
    const QString b = QStringLiteral("/home/user/src/b.py");
    History history;
    ::Run run = ::Run::make(QUuid::createUuid(), QStringLiteral("t"), runstatus::completed);
    // The four cases in order: a list with one other path and one equal to the detail, a preview
    // path that differs, a preview path that is equal, and a detail that is no path while the list
    // and the preview agree with each other.
    run.operations = QList<ChatOperation>{
        operation(a, {b, a}, std::nullopt),
        operation(a, {}, b),
        operation(a, {}, a),
        operation(QStringLiteral("python -m pytest"), {a}, a),
    };
    history.runs = {run};
    const QByteArray bytes = historydocument::encode(history);
    ASSERT_TRUE(sameAsTree(bytes, 1));
    const History back = historyjsonreader::decode(bytes, 1);
    ASSERT_EQ(back.runs.size(), 1);
    ASSERT_TRUE(back.runs.at(0).operations);
    const QList<ChatOperation>& ops = *back.runs.at(0).operations;
    // Values come first: the sharing checks below index into these operations and mean something
    // only if the content is right.
    ASSERT_EQ(ops, *run.operations);
    // isSharedWith compares the storage behind two strings, so unlike == it tells one shared
    // string from two equal copies.
    EXPECT_FALSE(ops.at(0).sourceReadPaths->at(0).isSharedWith(ops.at(0).detail));
    EXPECT_TRUE(ops.at(0).sourceReadPaths->at(1).isSharedWith(ops.at(0).detail));
    EXPECT_FALSE(ops.at(1).codePreview->filePath->isSharedWith(ops.at(1).detail));
    EXPECT_TRUE(ops.at(2).codePreview->filePath->isSharedWith(ops.at(2).detail));
    // Only the values are checked here; whether these two equal paths share storage with each
    // other is left open.
    EXPECT_EQ(ops.at(3).sourceReadPaths->at(0), a);
    EXPECT_EQ(*ops.at(3).codePreview->filePath, a);
}

// Runs with equal step lists read one shared list, and a preview's file name
// is the target's string where the two are equal; a later change to one run
// leaves the others as they were read.
TEST(ReaderOverRuns, ShareEqualStepListsAndNamesUntilOneIsChanged)
{
    const QStringList steps{QStringLiteral("读取文件"), QStringLiteral("写入结果")};
    // Only the step list and the target vary between runs; the preview's file name stays "a.py",
    // so the target decides whether there is an equal string to share.
    auto runWith = [](const QStringList& list, const QString& target) {
        ::Run run = ::Run::make(QUuid::createUuid(), QStringLiteral("t"), runstatus::completed);
        run.steps = list;
        ChatOperation op;
        op.id = QUuid::createUuid();
        op.title = QStringLiteral("写入文件");
        op.icon = QStringLiteral("square.and.pencil");
        op.detail = QStringLiteral("/home/user/src/a.py");
        op.targetSummary = target;
        OperationCodePreview preview;
        preview.fileName = QStringLiteral("a.py");
        preview.content = QStringLiteral("x = 1\n");
        op.codePreview = preview;
        run.operations = QList<ChatOperation>{op};
        return run;
    };
    History history;
    // The first two runs have equal steps but different targets, and the third has only the first
    // of the steps, so a list that is merely the beginning of another must stay separate.
    history.runs = {runWith(steps, QStringLiteral("a.py")), runWith(steps, QStringLiteral("b.py")),
                    runWith({steps.at(0)}, QStringLiteral("a.py"))};
    const QByteArray bytes = historydocument::encode(history);
    ASSERT_TRUE(sameAsTree(bytes, 1));
    History back = historyjsonreader::decode(bytes, 1);
    ASSERT_EQ(back.runs, history.runs);
    EXPECT_TRUE(back.runs.at(0).steps.isSharedWith(back.runs.at(1).steps));
    EXPECT_FALSE(back.runs.at(0).steps.isSharedWith(back.runs.at(2).steps));
    // Taken through at(), which does not detach, so what is examined is the storage the reader
    // made and not a copy caused by the access.
    const ChatOperation& named = back.runs.at(0).operations->at(0);
    EXPECT_TRUE(named.codePreview->fileName.isSharedWith(*named.targetSummary));
    const ChatOperation& other = back.runs.at(1).operations->at(0);
    EXPECT_EQ(other.codePreview->fileName, QStringLiteral("a.py"));
    EXPECT_EQ(*other.targetSummary, QStringLiteral("b.py"));

    // The append must give run 0 a list of its own first, since its storage is shared with run 1.
    // Were the shared list changed in place, the step would show up in run 1 as well.
    back.runs[0].steps.append(QStringLiteral("再次运行"));
    EXPECT_EQ(back.runs.at(1).steps, steps);
    EXPECT_EQ(historyjsonreader::decode(historydocument::encode(back), 1).runs, back.runs);
}

// Replies naming the same model read one shared name (within the records a
// thread reads), on one thread and on several; a later change to one leaves
// the others as they were read.
TEST(ReaderOverMessages, ShareEqualModelNamesUntilOneIsChanged)
{
    const History written = generatedHistory(6, 8, 40);
    const QByteArray bytes = historydocument::encode(written);
    // With one thread a single reader meets all the names; with three, conversations may be read
    // by different threads, each sharing only among its own records.
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        History back = historyjsonreader::decode(bytes, threads);
        ASSERT_EQ(back.conversations, written.conversations);
        const Message& first = back.conversations.at(0).messages.at(1);
        ASSERT_EQ(first.model, QStringLiteral("model-x"));
        for (const Conversation& conversation : back.conversations) {
            // Each conversation is measured against its own second message and not against the
            // first conversation's, because two conversations may come from different threads and
            // then need not share a name. The addresses are compared, so equal text in separate
            // strings does not pass.
            const Message& reply = conversation.messages.at(1);
            for (const Message& message : conversation.messages) {
                if (message.model)
                    EXPECT_EQ(&*message.model, &*reply.model);
            }
        }
        // Writing through the dereferenced model must first give this message its own string. The
        // checks that follow look at a reply in the same conversation and at one in the next, and
        // then at whether the changed history survives being written and read again.
        Message& changed = back.conversations[0].messages[3];
        *changed.model = QStringLiteral("model-y");
        EXPECT_EQ(*first.model, QStringLiteral("model-x"));
        EXPECT_EQ(*back.conversations.at(1).messages.at(1).model, QStringLiteral("model-x"));
        EXPECT_EQ(historyjsonreader::decode(historydocument::encode(back), threads).conversations,
                  back.conversations);
    }
}

// Message and operation lists are made at their count, with no room left
// from growing, on one thread and on several; a list that fails part way
// leaves the next read whole.
TEST(ReaderOverRecordLists, MakeEachListAtItsCount)
{
    const History written = smallRecordsHistory(7, 33);
    const QByteArray bytes = historydocument::encode(written);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const History read = historyjsonreader::decode(bytes, threads);
        ASSERT_EQ(read.conversations, written.conversations);
        ASSERT_EQ(read.runs, written.runs);
        for (const Conversation& conversation : read.conversations)
            EXPECT_EQ(conversation.messages.capacity(), conversation.messages.size());
        // Counted to show that the capacity check had something to find: more operations than runs
        // means at least one list holds two or more, where growing step by step could leave room
        // over.
        qsizetype operations = 0;
        for (const ::Run& run : read.runs) {
            ASSERT_TRUE(run.operations);
            EXPECT_EQ(run.operations->capacity(), run.operations->size());
            operations += run.operations->size();
        }
        EXPECT_GT(operations, read.runs.size());
    }

    // A broken operation in the middle of a list, then the whole list again.
    QByteArray broken = bytes;
    // Spelled as the compact encoding writes it, with no space after the colon; the indented form
    // would not match and the assertion below would stop the test.
    const QByteArray title = QStringLiteral("\"title\":\"读取文件\"").toUtf8();
    const qsizetype at = broken.indexOf(title);
    ASSERT_GT(at, 0);
    // Puts a number where the title's string belongs. The text stays valid JSON, so the failure
    // comes from decoding the operation and not from parsing.
    broken.replace(at, title.size(), "\"title\":7");
    ReadReport report;
    // One thread keeps the failed read and the whole read after it on the calling thread, so
    // operations left over from the broken list would turn up in the second result.
    EXPECT_TRUE(sameAsTree(broken, 1, &report));
    EXPECT_EQ(historyjsonreader::decode(bytes, 1).runs, written.runs);
}

TEST(ReaderOverChangedDocuments, FailsAndDecodesExactlyAsTheTree)
{
    const QJsonObject root = objectOf(fixture(QStringLiteral("full-history.json")));
    QList<QJsonValue> path;
    QList<QList<QJsonValue>> paths;
    collectPaths(root, path, paths);
    // Guards the test's reach: a fixture that had shrunk would still pass the loops below while
    // trying little.
    ASSERT_GT(paths.size(), 200);

    // Each JSON kind appears, and strings and numbers in several forms, because a field may take
    // one and refuse another: 7 but not 2.5 for a whole number, or the UUID but not "x" for an id.
    // With more than 200 paths, the 11 replacements give over 2,200 documents.
    const QList<std::optional<QJsonValue>> replacements{
        std::nullopt,  // the key or element removed
        QJsonValue(QJsonValue::Null),
        QJsonValue(2.5),
        QJsonValue(7),
        QJsonValue(QStringLiteral("x")),
        QJsonValue(QStringLiteral("6F1C2A3B-4D5E-4F60-8172-839405A6B7C8")),
        QJsonValue(QStringLiteral("file:///tmp/a")),
        QJsonValue(true),
        QJsonValue(QJsonArray{}),
        QJsonValue(QJsonArray{QStringLiteral("a")}),
        QJsonValue(QJsonObject{}),
    };
    int failures = 0;
    for (const auto& at : paths) {
        for (const auto& replacement : replacements) {
            const auto changed = mutated(root, at, 0, replacement);
            // The optional is filled here because each collected path has at least one step, so
            // the root is changed but not itself removed.
            const QByteArray bytes = compactOf(*changed);
            // The root's own members also while the bytes arrive.
            const auto result = sameAsTree(bytes, 1, nullptr, at.size() <= 1 ? Arriving::too : Arriving::no);
            // The count goes up only for a mismatch, since && stops before it otherwise. The first
            // ten are described, and the rest just counted, so one broad error does not flood the
            // output.
            if (!result && ++failures <= 10) {
                QStringList where;
                for (const QJsonValue& step : at)
                    where.append(step.isString() ? step.toString() : QString::number(step.toInteger()));
                // Names the place as a path, for example "runs/0/id -> removed". A replacement is
                // shown inside brackets, 7 as [7], because compactOf needs an array or object.
                ADD_FAILURE() << where.join(QLatin1Char('/')).toStdString() << " -> "
                              << (replacement ? compactOf(QJsonArray{*replacement}).toStdString() : "removed") << "\n"
                              << result.message();
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Strings and numbers written by hand into a message: escapes, surrogates,
// UTF-8 edge cases, the forms Qt accepts beyond the standard and those it
// refuses.
struct ValueCase {
    const char* name;
    // Placed into the document as it stands, so it must bring its own quotes, and it can be text
    // that is not valid JSON at all.
    QByteArray text;     // the raw JSON of the message's "text"
    QByteArray number;   // the raw JSON of its "createdAt"
    friend void PrintTo(const ValueCase& row, std::ostream* out) { *out << row.name; }
};

QByteArray messageDocument(const ValueCase& value)
{
    // The two raw parts go in unchecked, so a broken value can reach into what follows it. An
    // unterminated "abc runs on until the quote that opens "createdAt", and the syntax error lies
    // just after that.
    return R"({"conversations":[{"id":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","title":"t","isDemo":false,"messages":[)"
           R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":)" +
           value.text + R"(,"createdAt":)" + value.number + R"(}]}],"runs":[],"files":[]})";
}

class ReaderOverValues : public testing::TestWithParam<ValueCase> {};

TEST_P(ReaderOverValues, ReadsThemAsTheTreeDoes)
{
    const QByteArray bytes = messageDocument(GetParam());
    EXPECT_TRUE(sameAsTree(bytes, 1));
    // Both are decoded again because sameAsTree gives only a verdict, while the checks below need
    // the records themselves. If either failed there is nothing more to look at.
    const Outcome tree = outcomeOf([&] { return historyjsonreader::decodeTree(bytes); });
    const Outcome fast = outcomeOf([&] { return historyjsonreader::decode(bytes, 1); });
    if (tree.history && fast.history) {
        const Message& expected = tree.history->conversations.at(0).messages.at(0);
        const Message& got = fast.history->conversations.at(0).messages.at(0);
        ASSERT_EQ(got.createdAt.has_value(), expected.createdAt.has_value());
        if (expected.createdAt) {
            // Compared bit by bit, so 0.0 against -0.0 counts as a difference, which == on doubles
            // would not notice.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got.createdAt->seconds),
                      std::bit_cast<std::uint64_t>(expected.createdAt->seconds));
        }
        EXPECT_EQ(got.text.size(), expected.text.size());
    }
}

// Literal bytes, NUL included.
template <size_t N>
QByteArray bytesOf(const char (&text)[N])
{
    // The length is passed because a constructor given only the pointer would stop at the first
    // NUL. N counts the literal's own terminator, hence N - 1: the literal with a, NUL and b
    // between quotes has N = 6 and gives 5 bytes.
    return QByteArray(text, N - 1);
}

// Fillers for the half of the document a case is not about: a number case takes this text and a
// text case takes kOne, so a difference points to the one value that varies.
const QByteArray kPlain = R"("x")";
const QByteArray kOne = "1";

// Some texts are sized around 16 bytes: in one, 15 characters precede a backslash, so the escape
// straddles the 16th and 17th byte. Among the numbers, 1.8e308 is just above the largest double,
// 2e-324 is less than half the smallest subnormal and rounds to zero, and 9223372036854775808 is
// one past the largest qint64. The names say what Qt is expected to do, while the test itself
// checks only that both decoders agree.
INSTANTIATE_TEST_SUITE_P(
    Values, ReaderOverValues,
    testing::Values(
        ValueCase{"ascii", R"("plain words")", kOne},
        ValueCase{"asciiOfSixteen", R"("0123456789abcdef")", kOne},
        ValueCase{"escapeAtEachSimdEdge", R"("0123456789abcde\n0123456789abcdef\t0123456789abcdef0\"x")", kOne},
        ValueCase{"hanAndEmoji", "\"\xe6\xb1\x89\xe5\xad\x97 \xf0\x9f\x87\xa8\xf0\x9f\x87\xb3 \xc3\xa9\"", kOne},
        ValueCase{"hanAfterSixteenAscii", "\"0123456789abcdef\xe6\xb1\x89\"", kOne},
        ValueCase{"everyEscape", R"("\" \\ \/ \b \f \n \r \t \u00e9 \u00E9 \u6C49")", kOne},
        ValueCase{"escapedPair", R"("\ud83d\ude00")", kOne},
        ValueCase{"loneHighSurrogate", R"("a\ud800")", kOne},
        ValueCase{"loneLowSurrogate", R"("\udc00b")", kOne},
        ValueCase{"escapedNul", R"("a\u0000b")", kOne},
        ValueCase{"rawControlCharacters", bytesOf("\"a\x01\tb\n\x7f\""), kOne},
        ValueCase{"rawNul", bytesOf("\"a\0b\""), kOne},
        ValueCase{"nonCharacters", "\"\xef\xbf\xbe\xef\xbf\xbf\xef\xb7\x90\xf4\x8f\xbf\xbf\"", kOne},
        ValueCase{"byteOrderMarkFirst", "\"\xef\xbb\xbf" "x\"", kOne},
        ValueCase{"byteOrderMarkLater", "\"a\xef\xbb\xbf\"", kOne},
        ValueCase{"cutUtf8", "\"\xc3\"", kOne},
        ValueCase{"cutUtf8AfterSixteen", "\"0123456789abcdef\xe6\xb1\"", kOne},
        ValueCase{"overlongTwoBytes", "\"\xc0\xaf\"", kOne},
        ValueCase{"overlongThreeBytes", "\"\xe0\x80\xaf\"", kOne},
        ValueCase{"surrogateInUtf8", "\"\xed\xa0\x80\"", kOne},
        ValueCase{"beyondUnicode", "\"\xf4\x90\x80\x80\"", kOne},
        ValueCase{"leadByteF5", "\"\xf5\x80\x80\x80\"", kOne},
        ValueCase{"strayContinuation", "\"a\x80\"", kOne},
        ValueCase{"unknownEscapeQtTakesAsItself", R"("\x\a\'")", kOne},
        ValueCase{"escapeBeforeMultibyte", "\"\\\xc3\xa9\"", kOne},
        ValueCase{"shortUnicodeEscape", R"("\u12")", kOne},
        ValueCase{"badHexEscape", R"("\u00G0")", kOne},
        ValueCase{"unterminated", R"("abc)", kOne},
        ValueCase{"zero", kPlain, "0"},
        ValueCase{"minusZero", kPlain, "-0"},
        ValueCase{"minusZeroFraction", kPlain, "-0.0"},
        ValueCase{"minusZeroExponent", kPlain, "-0e5"},
        ValueCase{"fraction", kPlain, "787654321.125"},
        ValueCase{"shortestDouble", kPlain, "0.30000000000000004"},
        ValueCase{"exponentForms", kPlain, "1.5E+3"},
        ValueCase{"negativeExponent", kPlain, "25e-3"},
        ValueCase{"largest", kPlain, "1.7976931348623157e308"},
        ValueCase{"overflow", kPlain, "1.8e308"},
        ValueCase{"subnormal", kPlain, "1e-320"},
        ValueCase{"smallestSubnormal", kPlain, "5e-324"},
        ValueCase{"underflowToZero", kPlain, "2e-324"},
        ValueCase{"zeroWithHugeExponent", kPlain, "0e-400"},
        ValueCase{"integerPastDoublePrecision", kPlain, "9007199254740993"},
        ValueCase{"largestInteger", kPlain, "9223372036854775807"},
        ValueCase{"pastLargestInteger", kPlain, "9223372036854775808"},
        ValueCase{"smallestInteger", kPlain, "-9223372036854775808"},
        ValueCase{"hugeInteger", kPlain, "123456789012345678901234567890"},
        ValueCase{"leadingDotQtTakes", kPlain, ".5"},
        ValueCase{"trailingDotQtTakes", kPlain, "1."},
        ValueCase{"leadingZero", kPlain, "01"},
        ValueCase{"plusSign", kPlain, "+1"},
        ValueCase{"bareMinus", kPlain, "-"},
        ValueCase{"bareExponent", kPlain, "1e"},
        ValueCase{"twoDots", kPlain, "1.5.5"},
        ValueCase{"hex", kPlain, "0x10"},
        ValueCase{"infinity", kPlain, "Infinity"},
        ValueCase{"numberAsText", kPlain, R"("1")"},
        ValueCase{"nullDate", kPlain, "null"},
        ValueCase{"truncatedLiteral", kPlain, "nul"}),
    [](const auto& info) { return std::string(info.param.name); });

// A history with one run whose code preview's content and old text are
// kPreviewMarker as JSON, to be replaced by the text under test.
const QByteArray kPreviewMarker = R"("preview-text-marker")";

// A template with fixed ids and one run, operation and preview. The marker stands in both of the
// preview's texts, so one replace call puts the text under test in both places.
QByteArray previewDocument()
{
    OperationCodePreview preview;
    preview.kind = OperationCodePreview::Kind::edit;
    preview.fileName = QStringLiteral("a.py");
    preview.content = QStringLiteral("preview-text-marker");
    preview.oldText = preview.content;
    ChatOperation operation;
    operation.id = QUuid::fromString(QStringLiteral("{21111111-2222-4333-8444-555555555555}"));
    operation.title = QStringLiteral("写入文件");
    operation.codePreview = preview;
    ::Run run = ::Run::make(QUuid::fromString(QStringLiteral("{31111111-2222-4333-8444-555555555555}")),
                            QStringLiteral("t"), runstatus::completed);
    run.operations = QList<ChatOperation>{operation};
    History history;
    history.runs.append(run);
    const QByteArray bytes = historydocument::encode(history);
    // If the encoder wrote the marker in any other form, replace would find nothing and the test
    // using this document would compare unchanged bytes each time and pass.
    EXPECT_EQ(bytes.count(kPreviewMarker), 2);
    return bytes;
}

// Every string of up to three pieces from a set of awkward ones, the pieces
// chosen to meet at escapes, multi-byte characters and the 16-byte runs.
TEST(ReaderOverStrings, ReadsEveryMixOfAwkwardPiecesAsTheTreeDoes)
{
    // Pieces are chosen for what they form together: the two escaped surrogates make a valid pair
    // in one order and two lone halves in the other, and the byte c3 followed by 80 becomes a
    // valid two-byte character although each alone is not.
    const QList<QByteArray> pieces{
        "a", "\\n", "\\u00e9", "\\u6C49", "\\ud800", "\\udc00", "\\u0000", "\\\\", "\\\"", "\\/", "\\x",
        "\xef\xbb\xbf", "\xc3\xa9", "\xe6\xb1\x89", "\xf0\x9f\x98\x80", "\xed\xa0\x80", "\xc3", "\x80",
        bytesOf("\x01"), "\x7f", "0123456789abcdef",
    };
    // Starts with the empty string, so the empty text is tested too. With 21 pieces the list grows
    // to 1 + 21 + 441 + 9,261 = 9,724 texts.
    QList<QByteArray> texts{""};
    QList<QByteArray> longest{""};
    for (int length = 1; length <= 3; ++length) {
        // longest holds only the strings of the previous length, so each round adds one piece to
        // those and no combination of pieces is made twice.
        QList<QByteArray> longer;
        for (const QByteArray& text : std::as_const(longest)) {
            for (const QByteArray& piece : pieces)
                longer.append(text + piece);
        }
        texts += longer;
        longest = longer;
    }
    // The same texts as a message's text and as a code preview's texts,
    // which are kept as UTF-8.
    const QByteArray preview = previewDocument();
    int failures = 0;
    for (const QByteArray& text : std::as_const(texts)) {
        const QByteArray quoted = "\"" + text + "\"";
        // Two documents for each text, 19,448 in all. The template is copied first because replace
        // changes the array it is called on, and the marker must still be there for the next text.
        for (const QByteArray& bytes : {messageDocument(ValueCase{"", quoted, kOne}),
                                        QByteArray(preview).replace(kPreviewMarker, quoted)}) {
            const auto result = sameAsTree(bytes, 1, nullptr, Arriving::no);
            if (!result && ++failures <= 10)
                ADD_FAILURE() << text.toPercentEncoding().toStdString() << "\n" << result.message();
        }
    }
    EXPECT_EQ(failures, 0);
}

// Layout of the whole document: white space, repeated keys, nesting, lists
// of other kinds, broken separators.
struct LayoutCase {
    const char* name;
    QByteArray document;
    friend void PrintTo(const LayoutCase& row, std::ostream* out) { *out << row.name; }
};

class ReaderOverLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(ReaderOverLayouts, ReadsThemAsTheTreeDoes)
{
    // The result only has to agree with the tree. Whether a layout is accepted or refused is not
    // stated here, so a case name describes what is expected of Qt but is not itself checked.
    EXPECT_TRUE(sameAsTree(GetParam().document, 2));
}

// Macros and not constants, because only string literals placed side by side are joined by the
// compiler. The opening brace belongs to the user of the macro, who can then add further keys
// before closing the object.
#define CONV_ID R"("id":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","title":"t","isDemo":false)"
#define MSG_BASE R"("id":"11111111-2222-4333-8444-555555555555","fromUser":true)"
// The body must be made of string literals and hold the members of one message without its braces;
// it may repeat keys or break the syntax, as the rest is complete.
#define ONE_MESSAGE(body) R"({"conversations":[{)" CONV_ID R"(,"messages":[{)" body R"(}]}],"runs":[],"files":[]})"

// The rest of a valid image record after a deeply nested unknown key, and the document's end.
const QByteArray kImageKeys =
    R"(,"format":"png","id":"21111111-2222-4333-8444-555555555555","name":"n"}]}]}],"runs":[],"files":[]})";

// The root object is itself a level, so depth brackets give depth + 1 levels: 1,023 reach 1,024 in
// all, and 1,024 go one beyond.
QByteArray nested(int depth)
{
    return R"({"conversations":[],"runs":[],"files":[],"future":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

// Qt parses the whole text before any record is decoded, so a syntax error at the end must win
// over a bad record at the start, and a repeated key must hide an earlier value even if that one
// was broken. For the nesting cases inside a message, seven containers are already open at the
// brackets, from the root to the image, so 1,017 more make 1,024 levels and 1,018 go past that.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderOverLayouts,
    testing::Values(
        LayoutCase{"spacesEverywhere", " \r\n\t{ \"conversations\" : [ ] ,\n\"runs\"\t:[\t] , \"files\" : [ ] } \n"},
        LayoutCase{"byteOrderMark", "\xef\xbb\xbf{\"conversations\":[],\"runs\":[],\"files\":[]}"},
        LayoutCase{"twoByteOrderMarks", "\xef\xbb\xbf\xef\xbb\xbf{\"conversations\":[],\"runs\":[],\"files\":[]}"},
        LayoutCase{"verticalTabIsNoSpace", "{\"conversations\":[],\v\"runs\":[],\"files\":[]}"},
        LayoutCase{"garbageAfter", R"({"conversations":[],"runs":[],"files":[]} x)"},
        LayoutCase{"secondDocument", R"({"conversations":[],"runs":[],"files":[]}{})"},
        LayoutCase{"emptyInput", ""},
        LayoutCase{"topLevelArray", "[]"},
        LayoutCase{"topLevelString", R"("conversations")"},
        LayoutCase{"trailingCommaInList", R"({"conversations":[{)" CONV_ID R"(,"messages":[]},],"runs":[],"files":[]})"},
        LayoutCase{"missingCommaInList", R"({"conversations":[{)" CONV_ID R"(,"messages":[]} {)" CONV_ID R"(,"messages":[]}],"runs":[],"files":[]})"},
        LayoutCase{"leadingCommaInList", R"({"conversations":[,{)" CONV_ID R"(,"messages":[]}],"runs":[],"files":[]})"},
        LayoutCase{"unclosedList", R"({"conversations":[{)" CONV_ID R"(,"messages":[]})"},
        LayoutCase{"mismatchedBrackets", R"({"conversations":[{)" CONV_ID R"(,"messages":[}],"runs":[],"files":[]})"},
        LayoutCase{"trailingCommaInRoot", R"({"conversations":[],"runs":[],"files":[],})"},
        LayoutCase{"repeatedRootKeyLastWins", R"({"conversations":[{)" CONV_ID R"(,"messages":[]}],"runs":[],"files":[],"conversations":[]})"},
        LayoutCase{"repeatedRootKeyEarlierBroken", R"({"conversations":[{"id":1}],"runs":[],"files":[],"conversations":[]})"},
        LayoutCase{"repeatedMessageKeyLastWins", ONE_MESSAGE(MSG_BASE R"(,"text":"first","text":"second","liked":true,"liked":null)")},
        LayoutCase{"repeatedRequiredKeyLastNull", ONE_MESSAGE(MSG_BASE R"(,"text":"first","text":null)")},
        LayoutCase{"escapedKeyNames", ONE_MESSAGE(MSG_BASE R"(,"\u0074ext":"x","mod\u0065l":"m")")},
        LayoutCase{"escapedRootKey", R"({"conversation\u0073":[],"runs":[],"files":[]})"},
        LayoutCase{"unknownKeysOfEveryKind", ONE_MESSAGE(MSG_BASE R"(,"text":"x","a":{"b":[1,2.5,"c",null,true,{}]},"d":-0.0)")},
        LayoutCase{"unknownKeyWithBrokenNumber", ONE_MESSAGE(MSG_BASE R"(,"text":"x","a":1e400)")},
        LayoutCase{"unknownKeyWithBrokenText", ONE_MESSAGE(MSG_BASE R"(,"text":"x","a":")" "\xc3" R"(")")},
        LayoutCase{"listsOfOtherKinds", R"({"conversations":"none","runs":{},"files":null})"},
        LayoutCase{"elementOfOtherKind", R"({"conversations":[7],"runs":[],"files":[]})"},
        LayoutCase{"elementsOfOtherKinds", R"({"conversations":[],"runs":["a",null],"files":[[]]})"},
        LayoutCase{"runsMissingWhileFilesBroken", R"({"conversations":[],"files":[{"id":1}]})"},
        LayoutCase{"firstBrokenElementNamed", R"({"conversations":[{)" CONV_ID R"(,"messages":[]},{"id":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8"},{"x":1}],"runs":[],"files":[]})"},
        LayoutCase{"conversationErrorBeforeRunError", R"({"runs":[{"id":2}],"conversations":[{"id":1}],"files":[]})"},
        LayoutCase{"syntaxErrorBeatsEarlierDecodeError", R"({"conversations":[{"id":1}],"runs":[],"files":[],"selected":tru})"},
        LayoutCase{"rootErrorAfterGoodLists", R"({"conversations":[],"runs":[],"files":[],"preferredAccess":"none"})"},
        LayoutCase{"deepNestingQtTakes", nested(1020)},
        LayoutCase{"nestingAtQtsLimit", nested(1023)},
        LayoutCase{"nestingPastQtsLimit", nested(1024)},
        LayoutCase{"deepNestingInsideAMessage", ONE_MESSAGE(MSG_BASE R"(,"text":"x","images":[{"a":)") + QByteArray(1017, '[') + QByteArray(1017, ']') + kImageKeys},
        LayoutCase{"nestingPastTheLimitInsideAMessage", ONE_MESSAGE(MSG_BASE R"(,"text":"x","images":[{"a":)") + QByteArray(1018, '[') + QByteArray(1018, ']') + kImageKeys}),
    [](const auto& info) { return std::string(info.param.name); });

// One broken record deep in a large history: the same error as the tree,
// whichever thread meets it.
struct DeepErrorCase {
    const char* name;
    // Changes the tree it is given in place, before the document is written as bytes, so the
    // result is still valid JSON and fails only on decoding.
    std::function<void(QJsonObject&)> breakIt;
    friend void PrintTo(const DeepErrorCase& row, std::ostream* out) { *out << row.name; }
};

class ReaderOverLargeBrokenHistories : public testing::TestWithParam<DeepErrorCase> {};

// Applies an edit to one element of a list and returns the changed object. Reading a list or
// element out of a QJsonObject gives a copy, so both must be put back or the edit is lost. Calls
// can be nested by calling it again inside the edit, as the cases do to reach a message in a
// conversation. The index must lie within the list.
QJsonObject editedAt(QJsonObject object, const QString& key, qsizetype index, const std::function<void(QJsonObject&)>& edit)
{
    QJsonArray list = object.value(key).toArray();
    QJsonObject element = list.at(index).toObject();
    edit(element);
    list.replace(index, element);
    object.insert(key, list);
    return object;
}

TEST_P(ReaderOverLargeBrokenHistories, FailWithTheTreesError)
{
    // Has to be large enough to contain the furthest records the cases break, conversation 58 and
    // run 33, and to give six threads records to share.
    QJsonObject root = generatedHistory(60, 6, 120, 4).toJson();
    GetParam().breakIt(root);
    const QByteArray bytes = compactOf(root);
    EXPECT_TRUE(sameAsTree(bytes, 6));
    // sameAsTree also passes when both decoders succeed, so this makes sure that the change really
    // broke the document.
    EXPECT_THROW(historyjsonreader::decode(bytes, 6), JsonDecodeError);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, ReaderOverLargeBrokenHistories,
    testing::Values(
        DeepErrorCase{"messageWithoutText",
                      [](QJsonObject& root) {
                          // Two levels deep: the outer call picks conversation 41 and the inner
                          // one its message 3, which loses a required key.
                          root = editedAt(root, QStringLiteral("conversations"), 41, [](QJsonObject& conversation) {
                              conversation = editedAt(conversation, QStringLiteral("messages"), 3,
                                                      [](QJsonObject& message) { message.remove(QStringLiteral("text")); });
                          });
                      }},
        DeepErrorCase{"twoBrokenConversationsTheFirstNamed",
                      [](QJsonObject& root) {
                          // The later conversation is broken first, but the order of these edits
                          // does not matter: in the document 17 stands before 50, and the tree's
                          // error decides which is named, even if another thread meets 50 sooner.
                          root = editedAt(root, QStringLiteral("conversations"), 50,
                                          [](QJsonObject& c) { c.insert(QStringLiteral("isDemo"), 1); });
                          root = editedAt(root, QStringLiteral("conversations"), 17,
                                          [](QJsonObject& c) { c.insert(QStringLiteral("title"), QJsonValue::Null); });
                      }},
        DeepErrorCase{"brokenRunOperation",
                      [](QJsonObject& root) {
                          root = editedAt(root, QStringLiteral("runs"), 33, [](QJsonObject& run) {
                              run = editedAt(run, QStringLiteral("operations"), 0,
                                             [](QJsonObject& operation) { operation.remove(QStringLiteral("icon")); });
                          });
                      }},
        DeepErrorCase{"runErrorAfterAConversationError",
                      [](QJsonObject& root) {
                          // An early run and a late conversation are both broken, so the thread
                          // that reaches run 2 may fail before conversation 58 has been read. The
                          // error given must still be the tree's and not the one found first.
                          root = editedAt(root, QStringLiteral("runs"), 2,
                                          [](QJsonObject& run) { run.insert(QStringLiteral("created"), QStringLiteral("x")); });
                          root = editedAt(root, QStringLiteral("conversations"), 58,
                                          [](QJsonObject& c) { c.insert(QStringLiteral("projectFolder"), QStringLiteral("file:///a b")); });
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// A syntax error far into a large file gives the tree's offset and text.
TEST(ReaderOverLargeBrokenHistories, NameTheOffsetOfASyntaxError)
{
    QByteArray bytes = historydocument::encode(generatedHistory(60, 6, 120, 5));
    // Searching from three quarters of the way puts the error behind many good records: in a file
    // of 400,000 bytes the search starts at 300,000.
    const qsizetype at = bytes.indexOf("\"fromUser\"", bytes.size() * 3 / 4);
    // indexOf gives -1 when nothing is found, and the insertion below needs a real position.
    ASSERT_GT(at, 0);
    // Together with the next line this inserts a colon where a key must begin. Nothing is
    // overwritten, as the rest of the document moves on by one byte.
    bytes.insert(at, ' ');
    bytes[at] = ':';
    EXPECT_TRUE(sameAsTree(bytes, 6));
    try {
        historyjsonreader::decode(bytes, 6);
        FAIL() << "decoded";
    } catch (const JsonDecodeError& error) {
        // Shows that the failure is a syntax error and not a decode error. The exact offset needs
        // no check here, since sameAsTree has already compared the full message with the tree's.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("invalid JSON at offset "))) << error.message().toStdString();
    }
}

}  // namespace
