/*
 * Checks that historydocument's decode and encode lose nothing, refuse broken input and write
 * exact bytes. Most tests send a history through two routes, the stream coding of the whole
 * document and the fromJson and toJson of the records, and require equal values and equal bytes
 * from both. Fixtures cover full and minimal documents, single-field documents cover each key by
 * itself, and a table of broken documents covers the error paths. The last tests feed both routes
 * awkward texts and numbers. A new field has to be added to the full fixture, since several tests
 * take their keys from it.
 */
#include "RunHeavyHistory.h"
#include "StoreTestSupport.h"
#include "store/HistoryDocument.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

struct RoundTripCase {
    const char* name;
    const char* fixture;
    // GoogleTest finds this through the argument's type and prints the name in a failure in place
    // of the struct's raw bytes.
    friend void PrintTo(const RoundTripCase& row, std::ostream* out) { *out << row.name; }
};

class HistoryRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(HistoryRoundTrip, GivesTheSameJsonBack)
{
    const QByteArray original = fixture(QString::fromLatin1(GetParam().fixture));
    // Stops here if the fixture gave nothing, so that the failure points at the fixture and not at
    // the decoder.
    ASSERT_FALSE(original.isEmpty());
    const QJsonObject parsed = objectOf(original);

    const History history = historydocument::decode(original);
    const QByteArray written = historydocument::encode(history);
    // The objects are compared first, which ignores layout. The byte comparison after it also
    // fixes key order, spacing and how numbers are written, and reports the first place where they
    // differ.
    EXPECT_EQ(objectOf(written), parsed);
    EXPECT_TRUE(written == compact(parsed)) << firstDifference(written, compact(parsed));
    // A second pass is stable, and the decoded values compare equal.
    EXPECT_EQ(historydocument::decode(written), history);
}

// The returned name becomes part of the test's name, so it has to be unique in the list and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, HistoryRoundTrip,
                         testing::Values(RoundTripCase{"everyField", "full-history.json"},
                                         RoundTripCase{"requiredOnly", "minimal-history.json"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The full fixture really carries every field of every record, so the round
// trip above covers them all.
TEST(HistoryFixture, UsesEveryField)
{
    const QJsonObject root = objectOf(fixture(QStringLiteral("full-history.json")));
    const QJsonObject conversation = root[QStringLiteral("conversations")].toArray().at(0).toObject();
    // The second message is the one that carries all 28 keys; the single-field test further down
    // takes its keys from the same message.
    const QJsonObject reply = conversation[QStringLiteral("messages")].toArray().at(1).toObject();
    const QJsonObject run = root[QStringLiteral("runs")].toArray().at(0).toObject();
    const QJsonObject file = root[QStringLiteral("files")].toArray().at(0).toObject();
    const QJsonObject turn = root[QStringLiteral("queuedTurns")].toArray().at(0).toObject();
    // These counts tie the fixture to the record types. When a key is added to the fixture, its
    // count here goes up with it.
    EXPECT_EQ(root.size(), 15);
    EXPECT_EQ(conversation.size(), 11);
    EXPECT_EQ(reply.size(), 28);
    EXPECT_EQ(run.size(), 25);
    EXPECT_EQ(file.size(), 7);
    EXPECT_EQ(turn.size(), 13);

    const History history = historydocument::decode(fixture(QStringLiteral("full-history.json")));
    EXPECT_EQ(history.preferredAccess, Access::scoped);
    EXPECT_EQ(history.rolePortraits->size(), 2);
    // The fraction .125 is exact in binary, so comparing the doubles with equality holds.
    EXPECT_EQ(history.conversations.at(0).messages.at(1).createdAt->seconds, 787654321.125);
    EXPECT_EQ(history.conversations.at(0).projectFolder->localPath(), QStringLiteral("/home/me/项目/site"));
}

TEST(HistoryDocument, EmptyHistoryIsTheThreeLists)
{
    // The three lists are written even when empty, while the other fields are left out when
    // absent. Keys come out in alphabetical order, but the decoder takes them in any order, as the
    // second check shows with runs before files. The fallback history differs by an empty projects
    // list, which is present and so is written.
    History empty;
    EXPECT_EQ(historydocument::encode(empty), QByteArray(R"({"conversations":[],"files":[],"runs":[]})"));
    EXPECT_EQ(historydocument::decode(R"({"conversations":[],"runs":[],"files":[]})"), empty);
    EXPECT_EQ(historydocument::encode(History::fallback()),
              QByteArray(R"({"conversations":[],"files":[],"projects":[],"runs":[]})"));
}

TEST(HistoryDocument, NullOptionalsReadAsAbsentAndUnknownKeysAreDropped)
{
    const QByteArray document = R"({"conversations":[{"id":"6f1c2a3b-4d5e-4f60-8172-839405a6b7c8","title":"t",
        "isDemo":false,"pinned":null,"futureFlag":7,
        "messages":[{"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":"x",
                     "interrupted":null,"createdAt":null,"somethingNew":{"a":1}}]}],
        "runs":[],"files":[],"selected":null,"laterKey":[1,2]})";
    // The input holds three kinds of key that must vanish: optional ones set to null, unknown ones
    // at each level, and an unknown one holding an object or a list, which the reader has to skip
    // as a whole.
    const History history = historydocument::decode(document);
    const Message& message = history.conversations.at(0).messages.at(0);
    EXPECT_FALSE(message.interrupted.has_value());
    EXPECT_FALSE(message.createdAt.has_value());
    EXPECT_FALSE(history.conversations.at(0).pinned.has_value());
    // The output is not the input without those keys: the conversation's id came in lower case and
    // is written in upper case. isDemo stays although it is false, because it is required.
    EXPECT_EQ(historydocument::encode(history),
              QByteArray(R"({"conversations":[{"id":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","isDemo":false,)"
                         R"("messages":[{"fromUser":true,"id":"11111111-2222-4333-8444-555555555555","text":"x"}],)"
                         R"("title":"t"}],"files":[],"runs":[]})"));
}

// Each key of a message, alone beside the required ones, reads back as
// written through the stream coding and the record's own, and sets only
// itself: the fields most messages lack sit apart from the others.
TEST(HistoryDocument, EachMessageFieldAloneReadsBackAsWritten)
{
    const QJsonObject root = objectOf(fixture(QStringLiteral("full-history.json")));
    const QJsonObject conversation = root[QStringLiteral("conversations")].toArray().at(0).toObject();
    const QJsonObject reply = conversation[QStringLiteral("messages")].toArray().at(1).toObject();
    const QStringList required{QStringLiteral("id"), QStringLiteral("fromUser"), QStringLiteral("text")};
    QJsonObject plain;
    for (const QString& key : required)
        plain.insert(key, reply[key]);
    // The message with the required keys alone. Each round must differ from it, which catches a
    // field that is read but left out of the equality operator: the other comparisons would still
    // pass.
    const Message bare = Message::fromJson(plain);

    // With 28 keys in the reply and three required, this makes 25 rounds, each with a document of
    // one message.
    for (auto key = reply.begin(); key != reply.end(); ++key) {
        if (required.contains(key.key()))
            continue;
        SCOPED_TRACE(key.key().toStdString());
        QJsonObject alone = plain;
        alone.insert(key.key(), key.value());
        // The chat holds its required keys and no others, so the encoded document can be compared
        // with this one byte for byte.
        QJsonObject chat{{QStringLiteral("id"), conversation[QStringLiteral("id")]},
                         {QStringLiteral("title"), QStringLiteral("t")},
                         {QStringLiteral("isDemo"), false},
                         {QStringLiteral("messages"), QJsonArray{alone}}};
        const QJsonObject document{{QStringLiteral("conversations"), QJsonArray{chat}},
                                   {QStringLiteral("files"), QJsonArray()},
                                   {QStringLiteral("runs"), QJsonArray()}};

        const History history = historydocument::decode(compact(document));
        ASSERT_EQ(history.conversations.size(), 1);
        const Message& read = history.conversations.at(0).messages.at(0);
        // The same message by the record's own route. Comparing it with the streamed one shows
        // that both readers put the key into the same field.
        const Message tree = Message::fromJson(alone);
        EXPECT_EQ(read, tree);
        EXPECT_NE(read, bare);
        EXPECT_EQ(tree.toJson(), alone);
        const QByteArray written = historydocument::encode(history);
        EXPECT_TRUE(written == compact(document)) << firstDifference(written, compact(document));

        // A copy changed in its other fields leaves this one as read.
        Message copy = read;
        // Two fields are changed so that the copy differs even in the round whose own key is one
        // of them. If the copy shared its extras with the original and wrote through, the next
        // check would fail, as the original would change too.
        copy.extras().speaker = QStringLiteral("另一位");
        copy.extras().version = 9;
        EXPECT_EQ(read, tree);
        EXPECT_NE(copy, read);
    }
    // Nothing set apart reads as a message that never had such a field.
    Message emptied = bare;
    // Assigning empty extras is not the same step as never having had any, yet the two must
    // compare equal and write the same keys.
    emptied.extras() = MessageExtras();
    EXPECT_EQ(emptied, bare);
    EXPECT_EQ(emptied.toJson(), plain);
}

// Each key of a run and of an operation, alone beside the required ones (a
// text key also as the empty text), reads back as written through the stream
// coding and the record's own: absent, empty and present stay apart.
TEST(HistoryDocument, EachRunAndOperationFieldAloneReadsBackAsWritten)
{
    const QJsonObject root = objectOf(fixture(QStringLiteral("full-history.json")));
    const QJsonObject run = root[QStringLiteral("runs")].toArray().at(0).toObject();
    // The second operation of the first run supplies the operation keys, so a key missing from it
    // goes untested here.
    const QJsonObject operation = run[QStringLiteral("operations")].toArray().at(1).toObject();
    const QStringList runRequired{QStringLiteral("id"),      QStringLiteral("conversation"), QStringLiteral("title"),
                                  QStringLiteral("created"), QStringLiteral("status"),       QStringLiteral("steps")};
    const QStringList operationRequired{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("icon"),
                                        QStringLiteral("detail")};
    QJsonObject plainRun;
    for (const QString& key : runRequired)
        plainRun.insert(key, run[key]);
    QJsonObject plainOperation;
    for (const QString& key : operationRequired)
        plainOperation.insert(key, operation[key]);

    // Every variant of one key: as in the fixture and, for a free text, empty.
    const QStringList texts{QStringLiteral("thought"),       QStringLiteral("progressNote"),
                            QStringLiteral("collaborationError"), QStringLiteral("note"),
                            QStringLiteral("reasoning"),     QStringLiteral("actionTitle"),
                            QStringLiteral("targetSummary"), QStringLiteral("outputPreview"),
                            QStringLiteral("draftToolName")};
    // A key listed in texts gives two variants, its fixture value and an empty text; other keys
    // give one. So "thought" is tried twice and a number once. The empty variant is the JSON text
    // "" and not null, which would read as absent.
    auto variants = [&texts](const QJsonObject& full, const QStringList& required) {
        QList<std::pair<QString, QJsonValue>> out;
        for (auto key = full.begin(); key != full.end(); ++key) {
            if (required.contains(key.key()))
                continue;
            out.append({key.key(), key.value()});
            if (texts.contains(key.key()))
                out.append({key.key(), QString()});
        }
        return out;
    };
    // Puts one run through both routes and compares values and bytes. A failed ASSERT returns from
    // this lambda alone, so the loops below still go on to the remaining keys.
    auto check = [](const QJsonObject& runObject) {
        const QJsonObject document{{QStringLiteral("conversations"), QJsonArray()},
                                   {QStringLiteral("files"), QJsonArray()},
                                   {QStringLiteral("runs"), QJsonArray{runObject}}};
        const History history = historydocument::decode(compact(document));
        ASSERT_EQ(history.runs.size(), 1);
        const ::Run tree = ::Run::fromJson(runObject);
        EXPECT_EQ(history.runs.at(0), tree);
        EXPECT_EQ(tree.toJson(), runObject);
        const QByteArray written = historydocument::encode(history);
        EXPECT_TRUE(written == compact(document)) << firstDifference(written, compact(document));
    };

    int checked = 0;
    for (const auto& [key, value] : variants(run, runRequired)) {
        // The same key can come up twice, so the trace also says whether it is the empty variant
        // that failed.
        SCOPED_TRACE("run " + key.toStdString() + (value == QJsonValue(QString()) ? " empty" : ""));
        QJsonObject alone = plainRun;
        alone.insert(key, value);
        check(alone);
        if (key != QStringLiteral("operations"))
            EXPECT_NE(::Run::fromJson(alone), ::Run::fromJson(plainRun));
        ++checked;
    }
    for (const auto& [key, value] : variants(operation, operationRequired)) {
        SCOPED_TRACE("operation " + key.toStdString() + (value == QJsonValue(QString()) ? " empty" : ""));
        QJsonObject alone = plainOperation;
        alone.insert(key, value);
        // The document has no place for an operation outside a run, so it is wrapped in one that
        // has just its required keys besides.
        QJsonObject withOperation = plainRun;
        withOperation.insert(QStringLiteral("operations"), QJsonArray{alone});
        check(withOperation);
        EXPECT_NE(ChatOperation::fromJson(alone), ChatOperation::fromJson(plainOperation));
        ++checked;
    }
    // Guards against loops that quietly cover too little. The run has 25 - 6 = 19 optional keys
    // and at most nine more variants for empty texts, 28 in all, so passing 40 takes the operation
    // loop as well.
    EXPECT_GT(checked, 40);

    // An empty text and an absent one stay apart when set in code too.
    ChatOperation empty = ChatOperation::fromJson(plainOperation);
    // A null QString assigned in code counts as present and empty, and its key is written as "".
    // Taking the key away needs reset() or std::nullopt, as the steps below show.
    empty.targetSummary = QString();
    empty.actionTitle = QString();
    EXPECT_TRUE(empty.targetSummary.has_value());
    EXPECT_EQ(empty.toJson()[QStringLiteral("targetSummary")], QJsonValue(QString()));
    EXPECT_EQ(empty.toJson()[QStringLiteral("actionTitle")], QJsonValue(QString()));
    empty.targetSummary.reset();
    EXPECT_FALSE(empty.toJson().contains(QStringLiteral("targetSummary")));
    ::Run thought = ::Run::fromJson(plainRun);
    thought.thought = QString();
    EXPECT_EQ(thought.toJson()[QStringLiteral("thought")], QJsonValue(QString()));
    thought.thought = std::nullopt;
    EXPECT_EQ(thought.toJson(), plainRun);
}

// The two ids of the set differ in case alone and count as one, because they are compared as UUIDs
// and not as text. The map is a flat list of key, value, key, value: its id comes twice, first
// with "fox" and then with "owl", and the later value stays.
TEST(HistoryDocument, RepeatedIdsOfASetAndMapAreKeptOnce)
{
    const QByteArray document = R"({"conversations":[],"runs":[],"files":[],
        "hiddenStarterRoleIDs":["E1111111-2222-4333-8444-555555555555","e1111111-2222-4333-8444-555555555555"],
        "rolePortraits":["81111111-2222-4333-8444-555555555555","fox","81111111-2222-4333-8444-555555555555","owl"]})";
    const History history = historydocument::decode(document);
    EXPECT_EQ(history.hiddenStarterRoleIDs->size(), 1);
    ASSERT_EQ(history.rolePortraits->size(), 1);
    EXPECT_EQ(history.rolePortraits->entries().at(0).second.key(), QStringLiteral("owl"));
}

// One broken value anywhere fails the whole document, naming where.
struct BrokenCase {
    const char* name;
    const char* document;
    // Just the start is compared, so a decoder may name a deeper place and still pass.
    const char* path;  // expected start of the error path, "" for no path
    friend void PrintTo(const BrokenCase& row, std::ostream* out) { *out << row.name; }
};

class BrokenHistory : public testing::TestWithParam<BrokenCase> {};

// These macros join neighbouring string literals, so each argument must be a literal or a run of
// literals, not a variable. Raw strings keep the JSON quotes unescaped. Each macro supplies the
// sound document around one record, so the broken value in the argument is the one thing that can
// fail.
#define CONV(body) R"({"conversations":[)" body R"(],"runs":[],"files":[]})"
#define MSG(body) CONV(R"({"id":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","title":"t","isDemo":false,"messages":[)" body "]}")
// The extra text follows straight after the files list, so it has to begin with a comma.
#define ROOT(extra) R"({"conversations":[],"runs":[],"files":[])" extra "}"
#define RUN(body) R"({"conversations":[],"files":[],"runs":[)" body "]}"
#define FILE_(body) R"({"conversations":[],"runs":[],"files":[)" body "]}"
// Neither braces nor steps are included: the caller opens the object, adds what it needs and
// closes it. That is how one case can leave steps out by closing at once.
#define RUN_BASE R"("id":"41111111-2222-4333-8444-555555555555","conversation":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","title":"t","created":1,"status":"运行中")"
// Supplies a turn's conversation, message and title. The argument starts with a comma and adds the
// remaining keys; without useTools the turn is broken.
#define TURN(body) ROOT(R"(,"queuedTurns":[{"conversation":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","message":{"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":"x"},"title":"t")" body "}]")

TEST_P(BrokenHistory, FailsAsAWhole)
{
    try {
        // Any other exception type escapes the catch below and fails the test, so broken input has
        // to surface as JsonDecodeError.
        historydocument::decode(GetParam().document);
        FAIL() << "decoded";
    } catch (const JsonDecodeError& error) {
        const QString expected = QString::fromUtf8(GetParam().path);
        // The empty path needs a branch of its own: every string starts with the empty string, so
        // startsWith would accept any path here.
        if (expected.isEmpty()) {
            EXPECT_TRUE(error.path().isEmpty()) << error.message().toStdString();
        } else {
            EXPECT_TRUE(error.path().startsWith(expected)) << error.message().toStdString();
        }
    }
}

// The first three documents fail before any key is reached, so they have no path. The others name
// the broken or missing key from the root down, with list positions in brackets: a message without
// fromUser gives "conversations[0].messages[0].fromUser". A fault in a list's shape names the
// list: three entries in rolePortraits cannot form pairs, so the path is "rolePortraits", while a
// bad key in a proper pair gives "rolePortraits[0]".
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenHistory,
    testing::Values(
        BrokenCase{"invalidJson", R"({"conversations":[)", ""},
        BrokenCase{"topLevelArray", "[]", ""},
        BrokenCase{"emptyFile", "", ""},
        BrokenCase{"filesMissing", R"({"conversations":[],"runs":[]})", "files"},
        BrokenCase{"conversationWithoutIsDemo", CONV(R"({"id":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","title":"t","messages":[]})"), "conversations[0].isDemo"},
        BrokenCase{"messageWithoutFromUser", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","text":"x"})"), "conversations[0].messages[0].fromUser"},
        BrokenCase{"requiredTextNull", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":null})"), "conversations[0].messages[0].text"},
        BrokenCase{"uuidWithoutHyphens", MSG(R"({"id":"111111112222433384445555555555550","fromUser":true,"text":"x"})"), "conversations[0].messages[0].id"},
        BrokenCase{"uuidWithBraces", MSG(R"({"id":"{11111111-2222-4333-8444-555555555555}","fromUser":true,"text":"x"})"), "conversations[0].messages[0].id"},
        BrokenCase{"versionNotInteger", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":"x","version":1.5})"), "conversations[0].messages[0].version"},
        BrokenCase{"optionalOfWrongType", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":"x","liked":"yes"})"), "conversations[0].messages[0].liked"},
        BrokenCase{"imageNotAnObject", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":"x","images":["a.png"]})"), "conversations[0].messages[0].images[0]"},
        BrokenCase{"imageOfUnknownFormat", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":"x","images":[{"id":"B1111111-2222-4333-8444-555555555555","name":"a.gif","format":"gif"}]})"), "conversations[0].messages[0].images[0].format"},
        BrokenCase{"imageWithoutName", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":"x","images":[{"id":"B1111111-2222-4333-8444-555555555555","format":"jpg"}]})"), "conversations[0].messages[0].images[0].name"},
        BrokenCase{"reasoningWithoutModel", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":true,"text":"x","deepSeekReasoning":{"connectionID":"11111111-2222-4333-8444-555555555555","reasoning":"r"}})"), "conversations[0].messages[0].deepSeekReasoning.model"},
        BrokenCase{"projectFolderNotAUrl", CONV(R"({"id":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","title":"t","isDemo":false,"messages":[],"projectFolder":"file:///a b"})"), "conversations[0].projectFolder"},
        BrokenCase{"accessWithTrailingSpace", ROOT(R"(,"preferredAccess":"请求批准 ")"), "preferredAccess"},
        BrokenCase{"rolePortraitsOddLength", ROOT(R"(,"rolePortraits":["81111111-2222-4333-8444-555555555555","fox","91111111-2222-4333-8444-555555555555"])"), "rolePortraits"},
        BrokenCase{"rolePortraitKeyNotUuid", ROOT(R"(,"rolePortraits":["fox","81111111-2222-4333-8444-555555555555"])"), "rolePortraits[0]"},
        BrokenCase{"skinChangeNotAnObject", ROOT(R"(,"skinChanges":{"plain":3})"), "skinChanges.plain"},
        BrokenCase{"skinChangeOffsetFractional", ROOT(R"(,"skinChanges":{"sage":{"sidebarOffset":{"x":0.5,"y":1}}})"), "skinChanges.sage.sidebarOffset.x"},
        BrokenCase{"generatedSkinMotifCapital", ROOT(R"(,"generatedSkins":[{"id":"81111111-2222-4333-8444-555555555555","title":"t","keywords":"k","primary":1,"secondary":2,"motif":"Cosmos"}])"), "generatedSkins[0].motif"},
        BrokenCase{"generatedSkinWithoutMotif", ROOT(R"(,"generatedSkins":[{"id":"81111111-2222-4333-8444-555555555555","title":"t","keywords":"k","primary":1,"secondary":2}])"), "generatedSkins[0].motif"},
        BrokenCase{"stickerFocusUnknownSlot", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":false,"text":"x","stickerFocus":{"skin":"sage","slot":"left","name":"a"}})"), "conversations[0].messages[0].stickerFocus.slot"},
        BrokenCase{"pendingEditTwoKeys", MSG(R"({"id":"11111111-2222-4333-8444-555555555555","fromUser":false,"text":"x","pendingStickerEdit":{"skin":"sage","adjustment":{"remove":{},"move":{"_0":"up","_1":1}}}})"), "conversations[0].messages[0].pendingStickerEdit.adjustment"},
        BrokenCase{"runWithoutSteps", RUN("{" RUN_BASE "}"), "runs[0].steps"},
        BrokenCase{"stepNotText", RUN("{" RUN_BASE R"(,"steps":[1]})"), "runs[0].steps[0]"},
        BrokenCase{"createdAsText", RUN(R"({"id":"41111111-2222-4333-8444-555555555555","conversation":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","title":"t","created":"2024","status":"s","steps":[]})"), "runs[0].created"},
        BrokenCase{"retryNoteWithoutCount", RUN("{" RUN_BASE R"(,"steps":[],"gatewayRetryNotes":[{"text":"n"}]})"), "runs[0].gatewayRetryNotes[0].afterOperations"},
        BrokenCase{"fileWithoutUrl", FILE_(R"({"id":"61111111-2222-4333-8444-555555555555","created":1})"), "files[0].url"},
        BrokenCase{"fileWithoutCreated", FILE_(R"({"id":"61111111-2222-4333-8444-555555555555","url":"file:///a"})"), "files[0].created"},
        BrokenCase{"queuedTurnWithoutUseTools", TURN(R"(,"useBrowser":true)"), "queuedTurns[0].useTools"},
        BrokenCase{"queuedTurnBadMessage", ROOT(R"(,"queuedTurns":[{"conversation":"6F1C2A3B-4D5E-4F60-8172-839405A6B7C8","message":{"id":"11111111-2222-4333-8444-555555555555","text":"x"},"title":"t","useBrowser":true,"useTools":true}])"), "queuedTurns[0].message.fromUser"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The file is written straight from the records; it must be byte for byte
// what the JSON tree of the same history gives.
TEST(HistoryDocumentBytes, MatchTheJsonTreeOfTheSameHistory)
{
    // Begins with all 128 ASCII units, NUL among them, so quotes, backslashes and control
    // characters each need their escape, and a writer that stopped at NUL would lose the rest.
    QString nasty;
    for (char16_t unit = 0; unit < 0x80; ++unit)
        nasty += QChar(unit);
    nasty += QStringLiteral("汉字 🇨🇳 é \u2028 \u00a0");
    nasty += QChar(0xd800);           // lone high surrogate
    nasty += QStringLiteral("x");
    nasty += QChar(0xdc00);           // lone low surrogate
    nasty += QChar(0xd83d);           // high surrogate at the very end

    History nastyHistory = historydocument::decode(fixture(QStringLiteral("full-history.json")));
    nastyHistory.conversations[0].title = nasty;
    nastyHistory.conversations[0].messages[0].text = nasty;
    nastyHistory.runs[0].steps.append(nasty);
    // The times cover the ways a double can be written: a negative fraction, a value large enough
    // for an exponent, one third with its full digits, and negative zero. 9.2e18 still fits a
    // signed 64-bit integer, whose limit is about 9.22e18, and -9.3e18 no longer does, so both
    // sides of a whole-number shortcut are met.
    nastyHistory.runs[0].created = Timestamp{-0.5};
    nastyHistory.runs[0].finishedAt = Timestamp{1e21};
    nastyHistory.runs[0].traceUpdatedAt = Timestamp{1.0 / 3.0};
    nastyHistory.runs[1].created = Timestamp{-0.0};
    nastyHistory.runs[1].finishedAt = Timestamp{9.2e18};
    nastyHistory.runs[1].traceUpdatedAt = Timestamp{-9.3e18};
    nastyHistory.conversations[0].messages[0].createdAt = Timestamp{123456789.000001};
    // This is 2^53 + 2, beyond the range where doubles hold every whole number, but itself exact.
    nastyHistory.conversations[0].messages[1].createdAt = Timestamp{9007199254740994.0};
    nastyHistory.conversations[1].messages.append(nastyHistory.conversations[0].messages[0]);
    nastyHistory.conversations[1].messages[0].createdAt = Timestamp{1e16};
    // The qint64 operand makes the sum 64-bit: 2147483647 + 7 gives 2147483654, where 32-bit
    // arithmetic would overflow.
    nastyHistory.conversations[0].messages[1].extras().version = std::numeric_limits<qint32>::max() + qint64(7);
    // A reference into the list inside nastyHistory, so its last use has to come before the
    // history is copied into the list below: Qt's lists share their data on copying, and a later
    // write through it would reach the copy too.
    ChatOperation& operation = nastyHistory.runs[0].operations->last();
    operation.codePreview->content = nasty;
    operation.codePreview->oldText = nasty + nasty;
    // Without the lone surrogates the texts are kept as UTF-8 and written from it.
    QString valid;
    // The same characters as above but without the lone halves, so this text has a valid UTF-8
    // form and takes the other way through the writer.
    for (char16_t unit = 0; unit < 0x80; ++unit)
        valid += QChar(unit);
    valid += QStringLiteral("汉字 🇨🇳 é \u2028 \u00a0");
    operation.codePreview->newText = valid.repeated(3);
    nastyHistory.runs[0].operations->first().codePreview->content = valid;
    // Long enough to be held packed.
    nastyHistory.runs[0].operations->first().codePreview->oldText = valid.repeated(12);
    // 2^53 + 1 is the first whole number a double cannot hold. Both routes must still write the
    // same digits for it.
    operation.codePreview->addedLines = (qint64(1) << 53) + 1;
    operation.outputPreview = nasty;
    operation.exitCode = std::numeric_limits<qint32>::min();
    operation.terminalDuration = 1.0 / 3.0;
    operation.started = Timestamp{-0.0};

    const QList<History> histories{
        historydocument::decode(fixture(QStringLiteral("full-history.json"))),
        historydocument::decode(fixture(QStringLiteral("minimal-history.json"))),
        History(),
        History::fallback(),
        nastyHistory,
        runHeavyHistory(6, 10),
    };
    for (const History& history : histories)
    {
        // The tree is slower but simple, built by toJson and printed compactly, so it serves as
        // the measure for the direct writer. The list runs from a history with nothing in it to
        // one with many runs.
        const QByteArray fast = historydocument::encode(history);
        const QByteArray tree = compact(history.toJson());
        EXPECT_TRUE(fast == tree) << firstDifference(fast, tree);
    }
    // The records read back are the ones written, packed texts included (the
    // nasty history's line count is past what the file's numbers carry).
    const History heavy = runHeavyHistory(6, 10);
    // Whole runs can be compared here because the generated history holds no number that changes
    // on the way through the file.
    EXPECT_TRUE(historydocument::decode(historydocument::encode(heavy)).runs == heavy.runs);
    const History nastyBack = historydocument::decode(historydocument::encode(nastyHistory));
    // The first and the last operation are the two whose previews were changed above. Their texts
    // are compared one by one, as comparing whole runs would also take in the line count.
    for (const int at : {0, int(nastyHistory.runs[0].operations->size()) - 1}) {
        const OperationCodePreview& written = *nastyHistory.runs[0].operations->at(at).codePreview;
        const OperationCodePreview& read = *nastyBack.runs[0].operations->at(at).codePreview;
        EXPECT_EQ(read.content, written.content);
        EXPECT_EQ(read.oldText, written.oldText);
        EXPECT_EQ(read.newText, written.newText);
        // Compares the unpacked characters as well, so the check does not rest on CompactText's
        // own equality. An absent text counts as empty here; the check above has already told the
        // two apart.
        EXPECT_EQ(read.oldText.value_or(CompactText()).toString(), written.oldText.value_or(CompactText()).toString());
    }
    // Compares the length alone: no unit of the title, lone halves included, may be dropped or
    // doubled.
    EXPECT_EQ(historydocument::decode(historydocument::encode(nastyHistory)).conversations.at(0).title.size(), nasty.size());
}

// A command's output, held compact, reads back as written through both
// codings, absent and empty kept apart, and writes the bytes of Qt's tree.
struct OutputCase {
    const char* name;
    // No value means the key is missing from the JSON; an empty string means the key is there with
    // "".
    std::optional<QString> output;
    friend void PrintTo(const OutputCase& row, std::ostream* out) { *out << row.name; }
};

class OperationOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(OperationOutput, ReadsBackAsWritten)
{
    History history = runHeavyHistory(1, 2);
    ASSERT_FALSE(history.runs.isEmpty());
    // A reference into the history, so the output set through it is part of what encode() writes
    // below.
    ChatOperation& operation = history.runs[0].operations->first();
    operation.outputPreview = GetParam().output;

    const QJsonObject tree = operation.toJson();
    // An empty output must still write its key, so this looks at whether there is a value and not
    // at whether the text is empty.
    EXPECT_EQ(tree.contains(QStringLiteral("outputPreview")), GetParam().output.has_value());
    const ChatOperation fromTree = ChatOperation::fromJson(tree);
    EXPECT_EQ(fromTree, operation);

    const QByteArray bytes = historydocument::encode(history);
    EXPECT_TRUE(bytes == compact(history.toJson())) << firstDifference(bytes, compact(history.toJson()));
    const ChatOperation read = historydocument::decode(bytes).runs.at(0).operations->first();
    EXPECT_EQ(read, operation);
    // Both ways back get the same checks. Presence is asserted first because reading the text of
    // an absent output would be undefined.
    for (const ChatOperation& back : {fromTree, read}) {
        ASSERT_EQ(back.outputPreview.has_value(), GetParam().output.has_value());
        if (GetParam().output)
            EXPECT_EQ(back.outputPreview->toString(), *GetParam().output);
    }
}

// Half of a surrogate pair has no valid UTF-8 form, so this output cannot be held as plain UTF-8
// and still has to come back unit for unit.
QString withLoneSurrogate()
{
    return QStringLiteral("FAIL ") + QChar(0xd800) + QStringLiteral(" 输出");
}

// The cases follow the ways an output can be held: absent, empty, a short text, a long repetitive
// one of 40 lines with 32 units each, 1280 in all, and one that is not valid Unicode. The line
// breaks and the characters outside ASCII also put the escaping to the test.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OperationOutput,
    testing::Values(OutputCase{"absent", std::nullopt}, OutputCase{"empty", QString()},
                    OutputCase{"short", QStringLiteral("10 passed in 0.42s\n")},
                    OutputCase{"longPacked", QStringLiteral("PASS tests/test_a.py::case ✓ 通过\n").repeated(40)},
                    OutputCase{"loneSurrogate", withLoneSurrogate()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
