/*
 * Exercises editing, deleting and resolving roles and starting chats with them, comparing what
 * memory holds with what the history file holds. The listed roles come from the starters, the
 * saved profiles, which replace a starter with the same id or add to the list, and the hidden
 * starter ids. Chats carry their own copies of a role, which a save refreshes and a delete leaves
 * alone. One test makes writes fail through a file-size limit, to see that memory is rolled back
 * without losing a change made meanwhile.
 */
#include "base/Async.h"
#include "RoleTestHome.h"

#include "store/ConversationActions.h"
#include "store/WorkspaceSessions.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace roletest;
using namespace storetest;

namespace {

const QUuid zudi = QUuid::fromString(QStringLiteral("BA324105-B519-47A1-87A5-3218291EA101"));
const QUuid dud = QUuid::fromString(QStringLiteral("BA324105-B519-47A1-87A5-3218291EA102"));

QStringList names(const QList<GPTProfile>& roles)
{
    QStringList out;
    for (const GPTProfile& role : roles)
        out.append(role.name);
    return out;
}

// Runs body while the history file may grow by a few bytes at most: the save fails with EFBIG.
template <typename Body>
auto withTinyFileLimit(Body body)
{
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignoring it lets the
    // write return EFBIG, which the save can then report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Starts from the saved values so that only the soft limit drops. With the hard limit
    // unchanged, an ordinary process may raise the soft one again afterwards.
    struct rlimit small = saved;
    // The limit is process-wide: while body runs, no regular file this process writes can grow
    // past 64 bytes, not just the history.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto result = body();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Put back only after the limit is lifted, so a write in between cannot raise a fatal signal.
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

TEST(WorkspaceRoles, EditingAndDeletingStartersAndOwnRoles)
{
    RoleHome home;
    EXPECT_EQ(names(home.roles()), (QStringList{QStringLiteral("Zudi"), QStringLiteral("dud")}));

    // Editing a starter stores a profile under the starter's own id. It takes the starter's place
    // in the list, with its name trimmed, while dud still comes from the built-in set.
    GPTProfile edited = GPTProfile::starterRoles().at(0);
    edited.name = QStringLiteral("  工作搭子 Zudi \n");
    ASSERT_TRUE(home.save(edited));
    ASSERT_EQ(home.workspace->history().gptProfiles->size(), 1);
    EXPECT_EQ(home.workspace->history().gptProfiles->at(0).id, zudi);
    EXPECT_EQ(names(home.roles()), (QStringList{QStringLiteral("工作搭子 Zudi"), QStringLiteral("dud")}));

    const GPTProfile own = role(QStringLiteral("写手"));
    ASSERT_TRUE(home.save(own));
    // Deleting an edited starter does two things: it drops the stored profile and adds the id to
    // the hidden list. Without the second step the built-in Zudi would be listed again.
    ASSERT_TRUE(home.remove(zudi));
    EXPECT_TRUE(home.workspace->history().gptProfiles->size() == 1);
    EXPECT_EQ(home.workspace->history().hiddenStarterRoleIDs, QList<QUuid>{zudi});
    EXPECT_EQ(names(home.roles()), (QStringList{QStringLiteral("dud"), QStringLiteral("写手")}));

    // A starter never edited: only the hidden set changes; again, nothing is listed, nothing saved.
    ASSERT_TRUE(home.remove(dud));
    EXPECT_EQ(home.workspace->history().hiddenStarterRoleIDs, (QList<QUuid>{zudi, dud}));
    // Taken after the first delete has finished, so the comparison shows that a repeated delete
    // leaves the file's content alone.
    const QByteArray onDisk = readFile(home.historyPath());
    EXPECT_FALSE(home.remove(dud));
    EXPECT_EQ(readFile(home.historyPath()), onDisk);
    ASSERT_TRUE(home.remove(own.id));
    EXPECT_TRUE(home.roles().isEmpty());

    // What is on disk is what memory holds.
    const History stored = home.storedHistory();
    EXPECT_EQ(stored.gptProfiles, home.workspace->history().gptProfiles);
    EXPECT_EQ(stored.hiddenStarterRoleIDs, home.workspace->history().hiddenStarterRoleIDs);
}

TEST(WorkspaceRoles, SavingRefreshesChatCopiesAndRefusesBlanks)
{
    RoleHome home;
    GPTProfile profile = role(QStringLiteral("审稿人"));
    const GPTProfile other = role(QStringLiteral("旁人"));
    const QUuid solo = QUuid::createUuid();
    const QUuid group = QUuid::createUuid();
    home.workspace->modifyHistory([&](History& history) {
        Conversation one;
        one.id = solo;
        one.assistantProfile = profile;
        Conversation many;
        many.id = group;
        // The same role sits in the group twice, around another one, so a refresh that stops at
        // the first match or touches a different id would be noticed.
        many.groupMembers = QList<GPTProfile>{profile, other, profile};
        history.conversations = {one, many};
    });

    const QByteArray before = readFile(home.historyPath());
    // Each pair blanks one field and keeps the other valid, so each check is reached on its own.
    for (const auto& blank : {std::pair{QStringLiteral(" \n"), QStringLiteral("设定")},
                              std::pair{QStringLiteral("名字"), QStringLiteral("\t\n ")}}) {
        GPTProfile bad = profile;
        bad.name = blank.first;
        bad.instructions = blank.second;
        EXPECT_FALSE(home.save(bad));
    }
    // Still unset, not an empty list: a refused save does not even create the list.
    EXPECT_FALSE(home.workspace->history().gptProfiles.has_value());
    EXPECT_EQ(readFile(home.historyPath()), before);

    profile.name = QStringLiteral("  新审稿人 ");
    profile.summary = QString();
    ASSERT_TRUE(home.save(profile));
    // Copies are compared with the cleaned profile because the save trims the name, here to 新审稿人.
    // The empty summary is allowed.
    const GPTProfile cleaned = profile.cleaned();
    const History& history = home.workspace->history();
    EXPECT_EQ(history.conversation(solo)->assistantProfile, cleaned);
    EXPECT_EQ(*history.conversation(group)->groupMembers, (QList<GPTProfile>{cleaned, other, cleaned}));
    EXPECT_EQ(home.storedHistory().conversation(group)->groupMembers, history.conversation(group)->groupMembers);

    // Deleting leaves the copies: the chat goes on with the last saved settings.
    ASSERT_TRUE(home.remove(profile.id));
    EXPECT_EQ(home.workspace->history().conversation(solo)->assistantProfile, cleaned);
    // With the role gone from the workspace, currentRole falls back to the copy it was given.
    EXPECT_EQ(workspaceroles::currentRole(*home.workspace, cleaned), cleaned);
}

TEST(WorkspaceRoles, ResolvingAPreference)
{
    RoleHome home;
    APIConnection off = home.connection;
    off.id = QUuid::createUuid();
    off.name = QStringLiteral("关了一个");
    off.modelSettings = QMap<QString, ConnectionModelSettings>{{QStringLiteral("model-b"), ConnectionModelSettings{{}, {}, false}}};
    async::runBlocking(home.workspace->connections().save(off, QStringLiteral("sk")));
    APIConnection gone = home.connection;
    gone.id = QUuid::createUuid();
    async::runBlocking(home.workspace->connections().save(gone, QStringLiteral("sk")));
    // The order matters: the connection is saved, chosen and then removed without refreshing the
    // choice, so the choice still holds it.
    home.workspace->models().use(ModelChoice{gone, QStringLiteral("model-a")});
    async::runBlocking(home.workspace->connections().remove(gone));  // deleted, still the current choice's

    // A preference resolves against the saved connections and also the connection held by the
    // current choice. For the deleted one the choice is on model-a, yet model-b resolves, so the
    // connection counts and not the chosen model. Switched-off and unlisted models give nothing
    // rather than another model.
    const struct {
        const char* name;
        RoleModelPreference preference;
        std::optional<QString> resolves;  // the connection's name
    } rows[] = {
        {"a listed connection's model", {home.connection.id, QStringLiteral("model-b")}, home.connection.name},
        {"a model switched off", {off.id, QStringLiteral("model-b")}, std::nullopt},
        {"the same connection's other model", {off.id, QStringLiteral("model-a")}, off.name},
        {"a model the connection lacks", {home.connection.id, QStringLiteral("model-z")}, std::nullopt},
        {"a deleted connection that is the choice's", {gone.id, QStringLiteral("model-b")}, gone.name},
        {"an unknown connection", {QUuid::createUuid(), QStringLiteral("model-a")}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<ModelChoice> choice = workspaceroles::resolveRoleModel(*home.workspace, row.preference);
        ASSERT_EQ(choice.has_value(), row.resolves.has_value());
        if (choice) {
            EXPECT_EQ(choice->connection.name, *row.resolves);
            // The deleted connection has the same name as the first one, so only the id tells them
            // apart.
            EXPECT_EQ(choice->connection.id, row.preference.connectionID);
            EXPECT_EQ(choice->model, row.preference.model);
        }
    }
    // Once the choice moves on, the deleted connection resolves to nothing.
    home.workspace->models().use(ModelChoice{home.connection, QStringLiteral("model-a")});
    EXPECT_FALSE(workspaceroles::resolveRoleModel(*home.workspace, {gone.id, QStringLiteral("model-b")}).has_value());

    // The preference of a chat's copy is the current version's.
    GPTProfile saved = role(QStringLiteral("偏好"));
    saved.preferredModel = RoleModelPreference{home.connection.id, QStringLiteral("model-b")};
    ASSERT_TRUE(home.save(saved));
    GPTProfile copy = saved;
    // The copy's own preference is cleared, so a match can only come from looking up the saved
    // role.
    copy.preferredModel.reset();
    EXPECT_EQ(workspaceroles::modelPreference(*home.workspace, copy), saved.preferredModel);
    EXPECT_EQ(workspaceroles::modelPreference(*home.workspace, std::nullopt), std::nullopt);
}

// The save fails for real (the file-size limit gives EFBIG) while a reply of
// another run lands: only the role's own change is taken back.
TEST(WorkspaceRoles, AFailedSaveTakesBackOnlyItsOwnChange)
{
    RoleHome home;
    GPTProfile profile = role(QStringLiteral("审稿人"));
    ASSERT_TRUE(home.save(profile));
    const QUuid chatID = QUuid::createUuid();
    home.workspace->modifyHistory([&](History& history) {
        Conversation chat;
        chat.id = chatID;
        chat.assistantProfile = profile;
        history.conversations.prepend(chat);
    });
    ASSERT_TRUE(async::runBlocking(home.workspace->persist()));

    GPTProfile renamed = profile;
    renamed.name = QStringLiteral("改名的审稿人");
    const GPTProfile added = role(QStringLiteral("新来的"));
    const auto [renameSaved, addSaved] = withTinyFileLimit([&] {
        // A QCoro task starts running as soon as it is created, so the rename is already under way
        // before runBlocking waits for it. That lets the reply, and then the second save, come in
        // between its start and its end.
        QCoro::Task<bool> rename = workspaceroles::saveGPT(*home.workspace, renamed);
        // A reply of another run arrives while the save is on its way.
        home.workspace->appendOutsideRun(Message::make(false, QStringLiteral("晚到的回复")), chatID);
        // The second save overlaps the first, so both have to be undone without either one
        // bringing back the other's change.
        QCoro::Task<bool> add = workspaceroles::saveGPT(*home.workspace, added);
        const bool first = async::runBlocking(std::move(rename));
        const bool second = async::runBlocking(std::move(add));
        return std::pair{first, second};
    });
    EXPECT_FALSE(renameSaved);
    EXPECT_FALSE(addSaved);
    ASSERT_TRUE(home.workspace->notice().has_value());
    EXPECT_TRUE(home.workspace->notice()->contains(QString::fromLocal8Bit(std::strerror(EFBIG))));

    const History& history = home.workspace->history();
    ASSERT_EQ(history.gptProfiles->size(), 1);
    EXPECT_EQ(history.gptProfiles->at(0), profile);
    // A save also refreshes chat copies, so taking the rename back has to cover them too.
    EXPECT_EQ(history.conversation(chatID)->assistantProfile, profile);
    // Restoring a whole earlier history would drop this message; it must survive the rollback.
    ASSERT_EQ(history.conversation(chatID)->messages.size(), 1);
    EXPECT_EQ(history.conversation(chatID)->messages.at(0).text, QStringLiteral("晚到的回复"));

    // A failed delete puts the role and the starter back.
    const bool deleted = withTinyFileLimit([&] {
        const bool role = async::runBlocking(workspaceroles::deleteRole(*home.workspace, profile.id));
        const bool starter = async::runBlocking(workspaceroles::deleteRole(*home.workspace, zudi));
        return !role && !starter;
    });
    EXPECT_TRUE(deleted);
    EXPECT_EQ(home.workspace->history().gptProfiles, (QList<GPTProfile>{profile}));
    // The hidden list goes back to unset, not to an empty list.
    EXPECT_FALSE(home.workspace->history().hiddenStarterRoleIDs.has_value());
    // With the limit lifted a plain persist works again and carries the late message to disk.
    EXPECT_TRUE(async::runBlocking(home.workspace->persist()));
    EXPECT_EQ(home.storedHistory().conversation(chatID)->messages.size(), 1);
}

TEST(WorkspaceRoles, StartingAOneRoleChat)
{
    RoleHome home;
    home.workspace->modifyHistory([](History& history) { history.directory = StoredUrl::fromLocalPath(QStringLiteral("/tmp/项目"), true); });
    home.workspace->setArea(Area::roles);
    const GPTProfile profile = GPTProfile::starterRoles().at(1);
    const QUuid id = workspaceroles::startGPTChat(*home.workspace, profile);
    const History& history = home.workspace->history();
    ASSERT_FALSE(history.conversations.isEmpty());
    const Conversation& chat = history.conversations.first();
    EXPECT_EQ(chat.id, id);
    EXPECT_EQ(chat.title, QStringLiteral("dud"));
    EXPECT_EQ(chat.assistantProfile, profile);
    EXPECT_FALSE(chat.groupMembers.has_value());
    EXPECT_TRUE(chat.messages.isEmpty());
    EXPECT_EQ(home.workspace->selected(), id);
    EXPECT_EQ(home.workspace->area(), Area::chat);
    // startGPTChat returns an id, not a task, so pending writes must be waited for before the file
    // is read.
    async::runBlocking(home.workspace->flushed());
    EXPECT_EQ(home.storedHistory().conversations.first().assistantProfile, profile);
}

// The composer's preference: of the one addressed role, else of the chat's
// own role; none when the text addresses several.
TEST(WorkspaceRoles, TheComposersRolePreference)
{
    RoleHome home;
    GPTProfile writer = role(QStringLiteral("写手"));
    writer.preferredModel = RoleModelPreference{home.connection.id, QStringLiteral("model-a")};
    GPTProfile editor = role(QStringLiteral("编辑"));
    editor.preferredModel = RoleModelPreference{home.connection.id, QStringLiteral("model-b")};
    ASSERT_TRUE(home.save(writer));
    ASSERT_TRUE(home.save(editor));
    // Starts and selects a chat whose own role is writer, the fallback in the rows below.
    workspaceroles::startGPTChat(*home.workspace, writer);
    // Finds members named after an at sign, in member order.
    const workspaceroles::AddressedRoles mentions = [](const QString& text, const QList<GPTProfile>& members) {
        QList<GPTProfile> named;
        for (const GPTProfile& member : members)
            if (text.contains(QStringLiteral("@") + member.name))
                named.append(member);
        return named;
    };
    // A draft naming both 编辑 and 写手 yields two members, so no preference is picked. Naming Zudi
    // yields one role that has none, and the result stays empty instead of falling back to the
    // chat's writer and model-a.
    const struct {
        const char* name;
        QString draft;
        std::optional<QString> model;
    } rows[] = {
        {"no mention: the chat's role", QStringLiteral("你好"), QStringLiteral("model-a")},
        {"one mention: that role", QStringLiteral("@编辑 看看"), QStringLiteral("model-b")},
        {"two mentions: none", QStringLiteral("@编辑 @写手 看看"), std::nullopt},
        {"a role without a preference", QStringLiteral("@Zudi 看看"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        home.workspace->setDraft(row.draft);
        const auto preference = workspaceroles::composerRolePreference(*home.workspace, mentions);
        EXPECT_EQ(preference ? std::optional<QString>(preference->model) : std::nullopt, row.model);
    }
    // Without a mention reader only the chat's own role counts.
    home.workspace->setDraft(QStringLiteral("@编辑 看看"));
    EXPECT_EQ(workspaceroles::composerRolePreference(*home.workspace), writer.preferredModel);
    // The new chat has no role of its own, so nothing is left to prefer.
    ConversationActions::of(*home.workspace).newChat();
    EXPECT_EQ(workspaceroles::composerRolePreference(*home.workspace), std::nullopt);
}

}  // namespace
