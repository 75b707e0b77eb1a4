/*
 * Checks how roles are kept in the history document. A history with roles in many places is
 * written and read by two routes, a direct one on bytes and one through a JSON tree, and both must
 * agree exactly. An unknown portrait costs just its own entry, whereas a role without instructions
 * fails the whole load. In that case the store opens with an empty history, keeps the unreadable
 * file under a new name and gives a notice that mentions it.
 */
#include "RoleTestHome.h"

#include "roles/records/RoleList.h"
#include "store/HistoryJsonReader.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace roletest;
using namespace storetest;

namespace {

// The ids of the two starter roles. Portraits and the list of hidden starters refer to roles by
// id.
const QUuid zudi = QUuid::fromString(QStringLiteral("BA324105-B519-47A1-87A5-3218291EA101"));
const QUuid dud = QUuid::fromString(QStringLiteral("BA324105-B519-47A1-87A5-3218291EA102"));

// Edited Zudi, hidden dud, an own role with a preference, and copies in a
// one-role chat, a group chat and a queued turn; quotes and escapes included.
History rolesHistory()
{
    History history = History::fallback();
    // The copy keeps the starter's id, which makes it an edit of that starter and not a new role.
    GPTProfile edited = GPTProfile::starterRoles().at(0);
    // Quotes, a line break, a tab, a backslash and an emoji make the two writers prove that they
    // escape text in the same way.
    edited.instructions = QStringLiteral("新的\"设定\"\n\t第二行 \\ 🙂");
    // The id ends in the letters aa, which a profile's toJson writes as AA, so the direct writer
    // has to use upper case too.
    GPTProfile own{QUuid::fromString(QStringLiteral("81111111-2222-4333-8444-5555555555aa")), QStringLiteral("审稿人"),
                   QString(), QStringLiteral("只看语气"),
                   RoleModelPreference{QUuid::createUuid(), QStringLiteral("vendor/model \"x\"")}};
    // The edited starter is saved second on purpose. The round trip test reads it back with at(1)
    // and expects it first in the role list.
    history.gptProfiles = QList<GPTProfile>{own, edited};
    history.hiddenStarterRoleIDs = QList<QUuid>{dud};
    history.rolePortraits = RolePortraits();
    history.rolePortraits->insert(own.id, RolePortrait::number(2));
    history.rolePortraits->insert(zudi, RolePortrait::number(70));

    Conversation solo;
    solo.id = QUuid::createUuid();
    solo.title = QStringLiteral("审稿");
    solo.assistantProfile = own;
    Conversation group;
    group.id = QUuid::createUuid();
    group.title = QStringLiteral("群");
    group.groupMembers = QList<GPTProfile>{edited, own, GPTProfile::starterRoles().at(1)};
    Message request = Message::make(true, QStringLiteral("问"));
    group.messages.append(request);
    history.conversations = {solo, group};

    // The queued turn repeats the message already in the group and points to the group by its id.
    QueuedTurn turn;
    turn.conversation = group.id;
    turn.message = request;
    turn.title = QStringLiteral("群");
    turn.addressedRoles = QList<GPTProfile>{own};
    history.queuedTurns = QList<QueuedTurn>{turn};
    return history;
}

TEST(RoleHistory, RoundTripsByteForByteThroughTheFastReaderAndWriter)
{
    const History history = rolesHistory();
    const QByteArray fast = historydocument::encode(history);
    const QByteArray tree = compact(history.toJson());
    // Compared as a plain condition, so a failure prints the first difference instead of two whole
    // documents.
    ASSERT_TRUE(fast == tree) << firstDifference(fast, tree);

    const History read = historydocument::decode(fast);
    EXPECT_EQ(read, history);
    // The slower tree reader must give the same history from the same bytes.
    EXPECT_EQ(historyjsonreader::decodeTree(fast), read);
    // Writing what was read must give the same bytes again, so loading and saving alone does not
    // change the file.
    const QByteArray again = historydocument::encode(read);
    EXPECT_TRUE(again == fast) << firstDifference(again, fast);
    // Starters are listed before other saved roles, so the edit at position 1 in the file comes
    // first here.
    EXPECT_EQ(rolelist::roles(read.gptProfiles, read.hiddenStarterRoleIDs).first().instructions,
              history.gptProfiles->at(1).instructions);
}

TEST(RoleHistory, AStoredPortraitKeyOfNoPortraitIsDropped)
{
    // Portraits are stored as a flat list in which ids and keys take turns. "unicorn" names no
    // portrait, so its id goes with it, while the pair before it is kept and the load succeeds.
    const QByteArray bytes = R"({"conversations":[],"runs":[],"files":[],"rolePortraits":[)"
                             R"("81111111-2222-4333-8444-555555555555","fox","91111111-2222-4333-8444-555555555555","unicorn"]})";
    const History history = historydocument::decode(bytes);
    ASSERT_TRUE(history.rolePortraits.has_value());
    ASSERT_EQ(history.rolePortraits->size(), 1);
    EXPECT_EQ(history.rolePortraits->entries().at(0).second.key(), QStringLiteral("fox"));
}

// where is the JSON key that the error message has to contain, so a message that does not tell
// which role is broken fails the test.
struct BrokenRole {
    const char* name;
    const char* where;  // a conversation's copy, a group member, a saved role
    const char* json;
};

void PrintTo(const BrokenRole& c, std::ostream* os) { *os << c.name; }

class BrokenRoleHistory : public testing::TestWithParam<BrokenRole> {};

// A role without its instructions fails the whole load: the file is kept
// aside, the user told, and the store starts from the fallback.
TEST_P(BrokenRoleHistory, FailsTheLoadAndIsKeptAside)
{
    const BrokenRole& c = GetParam();
    WorkspaceHome home;
    const QByteArray bytes = QByteArray(c.json);
    // The file must be in place before home.open() further down, as that call is what loads it.
    home.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), bytes);
    try {
        historyjsonreader::decode(bytes);
        ADD_FAILURE() << "decoded";
    } catch (const JsonDecodeError& error) {
        EXPECT_TRUE(error.message().contains(QString::fromLatin1(c.where))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("instructions"))) << error.message().toStdString();
    }
    // The tree reader must refuse the same bytes, or the two routes would disagree on which files
    // are readable.
    EXPECT_THROW(historyjsonreader::decodeTree(bytes), JsonDecodeError);

    const auto workspace = home.open();
    EXPECT_TRUE(workspace->history().conversations.isEmpty());
    ASSERT_TRUE(workspace->notice().has_value());
    // The end of the name is not fixed, so it is matched by pattern. Exactly one such file may
    // exist.
    const QStringList kept = QDir(home.appFolder()).entryList({QStringLiteral("workspace.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // The kept file has to match the original byte for byte, so nothing the user had is lost.
    EXPECT_EQ(readFile(home.appFolder() + QStringLiteral("/") + kept.first()), bytes);
    EXPECT_TRUE(workspace->notice()->contains(kept.first())) << workspace->notice()->toStdString();
}

// Macros, because the compiler joins neighbouring string literals, and that works with literals
// but not with variables.
#define ROLE_WITHOUT_INSTRUCTIONS R"({"id":"81111111-2222-4333-8444-555555555555","name":"甲","summary":""})"
// The argument is put right after the value of isDemo, so it must begin with a comma.
#define CHAT(fields) R"({"conversations":[{"id":"71111111-2222-4333-8444-555555555555","title":"t","messages":[],"isDemo":false)" fields R"(}],"runs":[],"files":[]})"

INSTANTIATE_TEST_SUITE_P(
    Roles, BrokenRoleHistory,
    testing::Values(
        BrokenRole{"assistantCopy", "assistantProfile", CHAT(R"(,"assistantProfile":)" ROLE_WITHOUT_INSTRUCTIONS)},
        BrokenRole{"groupMember", "groupMembers", CHAT(R"(,"groupMembers":[)" ROLE_WITHOUT_INSTRUCTIONS "]")},
        BrokenRole{"savedRole", "gptProfiles",
                   R"({"conversations":[],"runs":[],"files":[],"gptProfiles":[)" ROLE_WITHOUT_INSTRUCTIONS "]}"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
