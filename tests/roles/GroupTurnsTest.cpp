/*
 * Drives whole chat turns for roles and groups, with the model's side scripted by a local server.
 * A test saves roles, queues replies in the order the code will ask for them, types a text into
 * the draft and submits it, then checks the recorded requests, the chat's messages and the run.
 * Replies answer requests in turn, so one model call more or less would hand a later step the
 * wrong reply; that is why request counts are checked beside the texts. The last tests make saves
 * fail and check what is taken back and what stays.
 */
#include "base/Async.h"
#include "../turns/TurnScenario.h"

#include "provider/Connections.h"
#include "roles/BatchRun.h"
#include "roles/GroupAssignment.h"
#include "roles/GroupMention.h"
#include "roles/RoleGroups.h"
#include "roles/WorkspaceRoles.h"
#include "store/RunStatus.h"
#include "turns/GroupTurns.h"

#include <QJsonArray>
#include <csignal>
#include <sys/resource.h>

using namespace turntest;

namespace {

// One complete JSON body with the text at choices[0].message.content. The tests use it where the
// code wants a whole result to parse: an assignment, a batch judgement or a role draft. Replies
// that members speak in the chat are queued with answer() instead.
FakeResponse plainReply(const QString& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    return FakeResponse::json(QJsonObject{
        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}});
}

// The draft is JSON text inside the message string, so the code under test has to parse it a
// second time. QString::arg replaces each %1, so one name fills the name, the summary and the
// instructions.
FakeResponse draftReply(const QString& name)
{
    return plainReply(QStringLiteral("{\"name\":\"%1\",\"summary\":\"%1的简介\",\"instructions\":\"做%1的事\"}").arg(name));
}

QJsonArray messagesOf(const RecordedRequest& request)
{
    return request.json().value(QStringLiteral("messages")).toArray();
}

// The last message is where a turn's own text or task note ends up, so most checks on a request
// look here. Qt returns an undefined value for a missing element, so a request without messages
// gives an empty string, not a crash.
QString lastContent(const RecordedRequest& request)
{
    return messagesOf(request).last().toObject().value(QStringLiteral("content")).toString();
}

// Adds the group handling to the common turn scenario, along with helpers that build roles, groups
// and pending proposals. The helpers work on the selected chat, which newConversation() leaves set
// to the chat it has just made.
class GroupTurns : public TurnScenario {
public:
    void SetUp() override
    {
        TurnScenario::SetUp();
        // The scenario sets up first because the group handling is installed into its turns
        // object, and this has to happen before a test submits anything.
        groupturns::install(*turns);
    }

    // Returns the profile with its fresh id, so that a test can compare it with a message's
    // speakerID(). The check is EXPECT and not ASSERT because gtest's ASSERT macros need a
    // function that returns void.
    GPTProfile saved(const QString& name, std::optional<RoleModelPreference> preference = std::nullopt)
    {
        GPTProfile profile{QUuid::createUuid(), name, name + QStringLiteral("的简介"), name + QStringLiteral("的设定"), preference};
        EXPECT_TRUE(async::runBlocking(workspaceroles::saveGPT(*workspace, profile)));
        return profile;
    }

    // The list order matters: it is the order in which members are numbered for the dispatcher,
    // counting from 1, and in which they answer a request meant for everyone.
    QUuid group(const QList<GPTProfile>& members)
    {
        const QUuid id = newConversation(QStringLiteral("群"));
        workspace->modifyHistory([&](History& history) { history.conversation(id)->groupMembers = members; });
        return id;
    }

    // Submits in whichever chat is selected; the id only says which chat to wait for, so the
    // caller must have that chat selected. A refused submit returns false without waiting. A run
    // that fails still counts as sent, so tests check its status separately.
    bool send(const QUuid& chat, const QString& text)
    {
        type(text);
        const bool submitted = async::runBlocking(turns->submit());
        return submitted && settle(chat);
    }

    // An assistant proposal that waits for the user's answer.
    void propose(const QUuid& chat, const QStringList& names, bool join = false)
    {
        // The roster is read from the roleBatch extra, not from this text, which is why the text
        // can end in an ellipsis and the names still get created.
        Message proposal = Message::make(false, QStringLiteral("拟创建或复用以下角色：…"));
        proposal.extras().roleBatch = RoleBatch{names, join}.toJson();
        proposal.awaitsBatchConfirmation = true;
        workspace->modifyHistory([&](History& history) { history.conversation(chat)->messages.append(proposal); });
    }

    // Counts drafts asked for, whether or not they succeeded. The whole last message must match,
    // so a chat text that merely mentions the name is not counted. The comparison binds tighter
    // than +=, so each request adds 0 or 1.
    int draftRequests(const QString& name) const
    {
        int count = 0;
        for (const RecordedRequest& request : server.requests())
            count += lastContent(request) == QStringLiteral("创建一个名为「") + name + QStringLiteral("」的助手。");
        return count;
    }

    QStringList roleNames() const
    {
        QStringList names;
        for (const GPTProfile& role : workspaceroles::roles(*workspace))
            names.append(role.name);
        return names;
    }
};

TEST_F(GroupTurns, MembersAnswerInOrderAndTheSecondSeesTheFirst)
{
    const GPTProfile a = saved(QStringLiteral("甲"));
    const GPTProfile b = saved(QStringLiteral("乙"));
    const QUuid chat = group({a, b});
    // The first reply goes to the dispatcher. It is wrapped in a code fence to show that the fence
    // is tolerated. Both tasks are copied word for word from the user's text, as the code
    // requires.
    server.enqueue(plainReply(QStringLiteral("```json\n[{\"member\":1,\"task\":\"写方案\"},{\"member\":2,\"task\":\"写测试\"}]\n```")));
    server.enqueue(answer({QStringLiteral("方案写好了")}));
    server.enqueue(answer({QStringLiteral("测试写好了")}));
    ASSERT_TRUE(send(chat, QStringLiteral("甲写方案，乙写测试")));

    // One request for the dispatcher and one for each of the two members.
    ASSERT_EQ(server.requests().size(), 3);
    const QJsonArray ask = messagesOf(server.requests().at(0));
    EXPECT_EQ(ask.at(0).toObject().value(QStringLiteral("content")).toString(), RoleGroupLogic::dispatcherPrompt);
    // The second message to the dispatcher is itself JSON text, so it is parsed again to reach its
    // fields.
    const QJsonObject body = QJsonDocument::fromJson(ask.at(1).toObject().value(QStringLiteral("content")).toString().toUtf8()).object();
    // Members are sent out numbered by strings, yet the answer must use plain numbers; the
    // stringNumber row in the next test shows a string being refused.
    EXPECT_EQ(body.value(QStringLiteral("members")).toArray().at(0).toObject().value(QStringLiteral("member")), QJsonValue(QStringLiteral("1")));
    EXPECT_EQ(body.value(QStringLiteral("request")).toString(), QStringLiteral("甲写方案，乙写测试"));
    // The text being sent travels as the request and is not repeated in the history, which is
    // empty on a chat's first turn.
    EXPECT_TRUE(body.value(QStringLiteral("history")).toArray().isEmpty());

    const QString lead = QStringLiteral("本轮分给你的任务（结合用户原话和前面成员的结果，只完成这一部分）：\n");
    EXPECT_EQ(lastContent(server.requests().at(1)), lead + QStringLiteral("写方案"));
    const QJsonArray second = messagesOf(server.requests().at(2));
    EXPECT_EQ(lastContent(server.requests().at(2)), lead + QStringLiteral("写测试"));
    // The first member's answer may sit in any message of the second request, so all of them are
    // searched.
    bool seesFirst = false;
    for (const QJsonValue& m : second)
        seesFirst = seesFirst || m.toObject().value(QStringLiteral("content")).toString().contains(QStringLiteral("方案写好了"));
    EXPECT_TRUE(seesFirst);

    // Three messages: the user's text and the two answers. The dispatcher's reply leaves none. The
    // local id hides the fixture's chat() function, hence this->.
    const Conversation& c = this->chat(chat);
    ASSERT_EQ(c.messages.size(), 3);
    EXPECT_EQ(c.messages.at(1).speakerID(), a.id);
    EXPECT_EQ(c.messages.at(2).speakerID(), b.id);
    EXPECT_EQ(c.messages.at(2).text, QStringLiteral("测试写好了"));
    // The global scope is spelled out because gtest's Test class has a member called Run, which
    // would be found first inside a test body.
    const ::Run* run = latestRun(chat);
    EXPECT_EQ(run->status, runstatus::completed);
    EXPECT_TRUE(run->steps.contains(QStringLiteral("甲 接单")));
    EXPECT_TRUE(run->steps.contains(QStringLiteral("乙 接单")));
}

TEST_F(GroupTurns, AnUnusableAssignmentRunsNoMember)
{
    const GPTProfile a = saved(QStringLiteral("甲"));
    const GPTProfile b = saved(QStringLiteral("乙"));
    // The number of tasks is judged before their content: tooMany has three tasks for two members
    // and also repeats member 2, yet gets the same message as an empty list. The repeated and
    // paraphrased rows pass the count and fail later, the second because its task is not a piece
    // of the user's text. The last row fails already in parsing.
    const struct {
        const char* name;
        QString answer;
        QString failure;
    } rows[] = {
        {"empty", QStringLiteral("[]"), QStringLiteral("没能确定接单角色。请用 @角色名 指定负责人。")},
        {"tooMany", QStringLiteral("[{\"member\":1,\"task\":\"写方案\"},{\"member\":2,\"task\":\"写测试\"},{\"member\":2,\"task\":\"写\"}]"),
         QStringLiteral("没能确定接单角色。请用 @角色名 指定负责人。")},
        {"repeated", QStringLiteral("[{\"member\":1,\"task\":\"写方案\"},{\"member\":1,\"task\":\"写测试\"}]"),
         QStringLiteral("分工结果无效，尚未执行任务。请用 @角色名 指定负责人。")},
        {"paraphrased", QStringLiteral("[{\"member\":2,\"task\":\"编写测试用例\"}]"),
         QStringLiteral("分工结果无效，尚未执行任务。请用 @角色名 指定负责人。")},
        {"stringNumber", QStringLiteral("[{\"member\":\"1\",\"task\":\"写方案\"}]"), QStringLiteral("模型返回的格式不完整，请重试。")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QUuid chat = group({a, b});
        // The server keeps its requests across rows, so each row compares with the count before
        // it. Just one reply is queued, for the dispatcher.
        const qsizetype before = server.requests().size();
        server.enqueue(plainReply(row.answer));
        ASSERT_TRUE(send(chat, QStringLiteral("甲写方案，乙写测试")));
        EXPECT_EQ(server.requests().size(), before + 1) << "no member ran";
        EXPECT_EQ(latestRun(chat)->status, runstatus::failed);
        // The reason for the failure is put into the chat as its last message, where the user sees
        // it.
        EXPECT_EQ(this->chat(chat).messages.last().text, row.failure);
    }
}

TEST_F(GroupTurns, AMemberWithItsOwnModelGetsItsOwnKey)
{
    APIConnection other;
    other.id = QUuid::createUuid();
    other.name = QStringLiteral("other");
    // Both connections point at the same server, so just the authorization header and the model
    // name can show which one the member's turn used.
    other.baseURL = server.baseUrl() + QStringLiteral("/v1");
    other.models = {QStringLiteral("other-model")};
    async::runBlocking(workspace->connections().save(other, QStringLiteral("sk-other")));
    const GPTProfile a = saved(QStringLiteral("甲"));
    const GPTProfile b = saved(QStringLiteral("乙"), RoleModelPreference{other.id, QStringLiteral("other-model")});
    const QUuid chat = group({a, b});
    server.enqueue(answer({QStringLiteral("我来看")}));
    ASSERT_TRUE(send(chat, QStringLiteral("@乙 帮我看看这个方案")));
    ASSERT_EQ(server.requests().size(), 1) << "a single mention asks no dispatcher";
    EXPECT_EQ(server.requests().at(0).header("authorization"), QByteArray("Bearer sk-other"));
    EXPECT_EQ(server.requests().at(0).json().value(QStringLiteral("model")).toString(), QStringLiteral("other-model"));
    EXPECT_EQ(this->chat(chat).messages.last().speakerID(), b.id);
}

TEST_F(GroupTurns, LocalAssignmentsAskNoDispatcher)
{
    const GPTProfile a = saved(QStringLiteral("甲"));
    const GPTProfile b = saved(QStringLiteral("乙"));
    // A discussion request goes to every member in order, each with the whole text.
    const QUuid chat = group({a, b});
    server.enqueue(answer({QStringLiteral("我是甲")}));
    server.enqueue(answer({QStringLiteral("我是乙")}));
    ASSERT_TRUE(send(chat, QStringLiteral("各位自我介绍一下")));
    ASSERT_EQ(server.requests().size(), 2);
    // The whole text follows the line feed that ends the task note, so the member gets the note
    // and then the full request.
    EXPECT_TRUE(lastContent(server.requests().at(1)).endsWith(QStringLiteral("\n各位自我介绍一下")));
    EXPECT_EQ(this->chat(chat).messages.at(1).speakerID(), a.id);
    EXPECT_EQ(this->chat(chat).messages.at(2).speakerID(), b.id);

    // One role addressed outside a group: the turn's model, no task note.
    const QUuid plain = newConversation();
    server.enqueue(answer({QStringLiteral("好的")}));
    ASSERT_TRUE(send(plain, QStringLiteral("@甲 你好")));
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(lastContent(server.requests().at(2)), QStringLiteral("@甲 你好"));
    EXPECT_EQ(this->chat(plain).messages.last().speakerID(), a.id);
    // Even without a group, addressing a role records that it took the job.
    EXPECT_EQ(latestRun(plain)->steps, QStringList{QStringLiteral("甲 接单")});

    // A misaddressed @ fails before any model call; @all skips that check.
    workspace->setSelected(chat);
    const qsizetype asked = server.requests().size();
    ASSERT_TRUE(send(chat, QStringLiteral("@丙 你好")));
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("点名的角色不在群里。请点「群成员」选择，或先邀请该角色。"));
    // Addressing everyone does not make everyone answer. The text is no discussion request, so the
    // dispatcher is asked and may pick one member. Its task is the user's text without the @all.
    server.enqueue(plainReply(QStringLiteral("[{\"member\":2,\"task\":\"今天的进度如何\"}]")));
    server.enqueue(answer({QStringLiteral("进度正常")}));
    ASSERT_TRUE(send(chat, QStringLiteral("@all 今天的进度如何")));
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("进度正常"));
}

TEST_F(GroupTurns, TheComposerFollowsTheOneRoleItsTextAddresses)
{
    // Three different models on one connection, so that each result can be traced to the role it
    // came from.
    const RoleModelPreference first{connection.id, QStringLiteral("a-model")};
    const RoleModelPreference second{connection.id, QStringLiteral("b-model")};
    const RoleModelPreference own{connection.id, QStringLiteral("c-model")};
    const GPTProfile a = saved(QStringLiteral("甲"), first);
    const GPTProfile b = saved(QStringLiteral("乙"), second);
    const GPTProfile c = saved(QStringLiteral("丙"), own);
    const QUuid chat = newConversation();
    workspace->modifyHistory([&](History& history) { history.conversation(chat)->assistantProfile = c; });
    // The preference is worked out from the workspace's current draft, so the text has to be typed
    // before asking.
    const auto preference = [&](const QString& text) {
        type(text);
        return workspaceroles::composerRolePreference(*workspace, GroupMention::addressedRoles);
    };
    // The addressed role wins over the role the chat itself was given.
    EXPECT_EQ(preference(QStringLiteral("@甲 看看")), first);
    EXPECT_EQ(preference(QStringLiteral("@甲 和 @乙 看看")), std::nullopt) << "two roles: none, even with a chat role";
    EXPECT_EQ(preference(QStringLiteral("大家看看")), own);
    // In a group chat only members count.
    const QUuid members = group({b});
    (void)members;
    EXPECT_EQ(preference(QStringLiteral("@甲 看看")), std::nullopt);
    EXPECT_EQ(preference(QStringLiteral("@乙 看看")), second);
}

TEST_F(GroupTurns, ABatchJudgedChatRunsAsAnOrdinaryTurn)
{
    const QUuid chat = newConversation();
    // The wording looks like a request to create roles, so the model is first asked to judge it.
    // The answer "chat" sends the same text on as a normal turn, which takes the second reply.
    server.enqueue(plainReply(QStringLiteral("{\"action\":\"chat\"}")));
    server.enqueue(answer({QStringLiteral("团队一般这样组建……")}));
    ASSERT_TRUE(send(chat, QStringLiteral("创建团队时前端和后端工程师怎么分工")));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("团队一般这样组建……"));

    // A roster for the group, confirmed outside a group chat, changes nothing.
    propose(chat, {QStringLiteral("甲"), QStringLiteral("乙")}, true);
    ASSERT_TRUE(send(chat, QStringLiteral("好的")));
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("请在目标群聊里发起这项操作，才能把整批角色加入该群。"));
    // Still two requests: the refusal comes before any role is drafted.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(GroupTurns, ABatchRequestIsProposedConfirmedAndCreated)
{
    const QUuid chat = newConversation();
    server.enqueue(plainReply(
        QStringLiteral(R"({"action":"propose","names":["前端工程师","后端工程师","测试工程师"],"joinCurrentGroup":false})")));
    ASSERT_TRUE(send(chat, QStringLiteral("创建前端工程师、后端工程师和测试工程师")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(messagesOf(server.requests().at(0)).at(0).toObject().value(QStringLiteral("content")).toString(),
              batchrun::systemPrompt);
    // The check above compares the prompt with the constant itself and would pass after any edit.
    // This one pins its length in UTF-8 bytes, so an edit that changes the length has to be made
    // knowingly.
    EXPECT_EQ(batchrun::systemPrompt.toUtf8().size(), 903);
    // A reference into the chat's message list; it is read here, before the next send appends to
    // that list.
    const Message& proposal = this->chat(chat).messages.last();
    EXPECT_EQ(proposal.text, QStringLiteral("拟创建或复用以下角色：前端工程师、后端工程师、测试工程师。按这份名单执行吗？"));
    EXPECT_EQ(proposal.awaitsBatchConfirmation, true);

    // Each name gets a draft request of its own, in roster order, so the replies are queued in
    // that order.
    for (const QString& name : {QStringLiteral("前端工程师"), QStringLiteral("后端工程师"), QStringLiteral("测试工程师")})
        server.enqueue(draftReply(name));
    ASSERT_TRUE(send(chat, QStringLiteral("好的")));
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("已创建：前端工程师、后端工程师、测试工程师。"));
    // The flag is absent here, not merely false; a finished batch has nothing left to confirm.
    EXPECT_FALSE(this->chat(chat).messages.last().awaitsBatchConfirmation.has_value());
    for (const QString& name : {QStringLiteral("前端工程师"), QStringLiteral("后端工程师"), QStringLiteral("测试工程师")})
        EXPECT_TRUE(roleNames().contains(name)) << name.toStdString();
    EXPECT_EQ(latestRun(chat)->status, runstatus::completed);
}

TEST_F(GroupTurns, AFailedDraftLeavesARetryThatDraftsOnlyWhatIsMissing)
{
    // This role exists before the batch, so it should be reused and not drafted.
    saved(QStringLiteral("设计师"));
    const QUuid chat = newConversation();
    propose(chat, {QStringLiteral("设计师"), QStringLiteral("前端"), QStringLiteral("后端")});
    server.enqueue(draftReply(QStringLiteral("前端")));
    // This reply is not JSON, so the second draft fails after the first has succeeded.
    server.enqueue(plainReply(QStringLiteral("写不出来")));
    ASSERT_TRUE(send(chat, QStringLiteral("好的")));
    EXPECT_EQ(latestRun(chat)->status, runstatus::failed);
    const Message& retry = this->chat(chat).messages.last();
    EXPECT_EQ(retry.text, QStringLiteral("未能准备「后端」：模型返回的格式不完整，请重试。。本次更改尚未提交，回复「继续」可重试整份名单。"));
    EXPECT_EQ(retry.awaitsBatchConfirmation, true);
    // The retry carries all three names, including the one already drafted, so that the whole
    // roster can be run again from this message.
    EXPECT_EQ(RoleBatch::fromJson(*retry.roleBatch()).names.size(), 3);
    EXPECT_FALSE(roleNames().contains(QStringLiteral("前端"))) << "the first draft is not saved";

    // The first draft was thrown away with the failed batch, so it is asked for a second time
    // along with the one that failed.
    server.enqueue(draftReply(QStringLiteral("前端")));
    server.enqueue(draftReply(QStringLiteral("后端")));
    ASSERT_TRUE(send(chat, QStringLiteral("继续")));
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("已创建：前端、后端。\n已复用：设计师。"));
    EXPECT_EQ(draftRequests(QStringLiteral("设计师")), 0);
    // One failed request and one that worked.
    EXPECT_EQ(draftRequests(QStringLiteral("后端")), 2);
}

TEST_F(GroupTurns, ATypedRequestCreatesTheRoleAndTheGroupThenFindsIt)
{
    saved(QStringLiteral("小李"));
    const QUuid chat = newConversation();
    const QString request = QStringLiteral("创建一个翻译官，然后把翻译官和小李拉进群，群名叫出海小组");
    // The draft comes back under another name. The role is still saved under the name the user
    // asked for, as the checks below show.
    server.enqueue(draftReply(QStringLiteral("译者")));
    ASSERT_TRUE(send(chat, request));
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("已创建「翻译官」。已建立群聊「出海小组」，成员为翻译官、小李。"));
    EXPECT_TRUE(roleNames().contains(QStringLiteral("翻译官")));
    const qsizetype chats = workspace->history().conversations.size();
    EXPECT_EQ(workspace->selected(), chat) << "the selection stays";

    // The same text again, with no reply queued: both the role and the group are found, so nothing
    // needs the model.
    ASSERT_TRUE(send(chat, request));
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("已找到现有群聊「出海小组」，成员为翻译官、小李。"));
    EXPECT_EQ(workspace->history().conversations.size(), chats);
    EXPECT_EQ(server.requests().size(), 1) << "the existing role is not drafted again";
}

TEST_F(GroupTurns, AnInvitationAddsMembersAndClearsTheDraft)
{
    const GPTProfile a = saved(QStringLiteral("甲"));
    const GPTProfile b = saved(QStringLiteral("乙"));
    const GPTProfile c = saved(QStringLiteral("丙"));
    const QUuid chat = group({a});
    type(QStringLiteral("把甲、乙和丙拉进群"));
    // Submitted without send(), since the invitation is done when submit returns and there is no
    // model reply to wait for.
    ASSERT_TRUE(async::runBlocking(turns->submit()));
    EXPECT_TRUE(workspace->draft().isEmpty());
    const Conversation& g = this->chat(chat);
    ASSERT_EQ(g.groupMembers->size(), 3);
    // The first name is already a member, so it is neither added twice nor announced.
    EXPECT_EQ(g.messages.last().text, QStringLiteral("乙、丙 已加入群聊。"));
    EXPECT_EQ(g.messages.last().speaker(), QStringLiteral("群聊"));
    EXPECT_TRUE(server.requests().isEmpty());

    // A space between names is refused. The submit returns false and the draft stays, so the user
    // can correct the text.
    type(QStringLiteral("把甲 乙拉进群"));
    EXPECT_FALSE(async::runBlocking(turns->submit()));
    EXPECT_EQ(workspace->notice(), QStringLiteral("角色名之间请用「和」或顿号分隔。"));
    EXPECT_EQ(workspace->draft(), QStringLiteral("把甲 乙拉进群"));
}

TEST_F(GroupTurns, GroupsAreCreatedAndInvitedIntoWithTheirUndo)
{
    const GPTProfile a = saved(QStringLiteral("甲"));
    const GPTProfile b = saved(QStringLiteral("乙"));
    const QUuid plain = newConversation();
    const qsizetype chats = workspace->history().conversations.size();

    // The group is created in memory and then saved; when the save throws, neither the new chat
    // nor a changed selection may remain.
    failWrites = true;
    EXPECT_THROW(async::runBlocking(RoleGroupLogic::createRoleGroup(*workspace, {a, b}, QString())), WorkspaceError);
    failWrites = false;
    EXPECT_EQ(workspace->history().conversations.size(), chats);
    EXPECT_EQ(workspace->selected(), plain);

    // Inviting from a chat that is no group makes a group of the invited.
    async::runBlocking(RoleGroupLogic::inviteRoles(*workspace, {a, b}, QStringLiteral("把甲和乙拉进群")));
    // The invitation returns no id, but it selects the group it made.
    const QUuid group = *workspace->selected();
    EXPECT_NE(group, plain);
    EXPECT_EQ(chat(group).title, QStringLiteral("甲、乙的群聊"));
    EXPECT_TRUE(chat(group).messages.isEmpty());

    async::runBlocking(RoleGroupLogic::inviteRoles(*workspace, {b}, QStringLiteral("把乙拉进群")));
    EXPECT_EQ(chat(group).groupMembers->size(), 2);
    // Inviting an existing member is no error: the list stays at two and the chat says so.
    EXPECT_EQ(chat(group).messages.last().text, QStringLiteral("这些角色已经在群里了。"));

    // A failed save takes back this invitation only.
    const GPTProfile c = saved(QStringLiteral("丙"));
    const qsizetype messages = chat(group).messages.size();
    failWrites = true;
    // Caught by hand because the message is checked too. ADD_FAILURE covers the case where nothing
    // is thrown.
    try {
        async::runBlocking(RoleGroupLogic::inviteRoles(*workspace, {c}, QStringLiteral("把丙拉进群")));
        ADD_FAILURE();
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("未能保存群成员。"));
    }
    failWrites = false;
    EXPECT_EQ(chat(group).groupMembers->size(), 2);
    EXPECT_EQ(chat(group).messages.size(), messages);

    // The title is trimmed, and a single role is enough for a group.
    const QUuid named = async::runBlocking(RoleGroupLogic::createRoleGroup(*workspace, {a}, QStringLiteral("  小组 ")));
    EXPECT_EQ(chat(named).title, QStringLiteral("小组"));
    EXPECT_EQ(workspace->selected(), named);
}

// The commit of a roster fails to save (the file size limit gives a real
// EFBIG) while a reply lands in another chat: only the roster is undone.
TEST_F(GroupTurns, AFailedRosterSaveUndoesOnlyTheRoster)
{
    const QUuid other = newConversation(QStringLiteral("别处"));
    const QUuid chat = newConversation();
    propose(chat, {QStringLiteral("运维")});
    // These are atomic because the write is held on one thread while the test carries on in
    // another.
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
    std::atomic<bool> failed{false};
    // The success message is part of the history being saved, so its bytes pick out the write that
    // commits the roster.
    const QByteArray marker = QStringLiteral("已创建：运维").toUtf8();
    store = [&](const QString& path, const QByteArray& bytes) {
        // The exchange runs just for writes that hold the marker. The first of them finds false
        // and goes on to fail; any later one finds true and is written normally.
        if (!bytes.contains(marker) || failed.exchange(true)) {
            atomicfile::write(path, bytes);
            return;
        }
        entered = true;
        // Holds the save open until the test has put a reply into the other chat.
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        // Going over the limit raises SIGXFSZ, which by default ends the process. When it is
        // ignored, the write fails with EFBIG instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        // Half the size is certain to cut the write short. Just the soft limit is lowered, because
        // an unprivileged process could not raise a lowered hard limit again.
        small.rlim_cur = rlim_t(bytes.size() / 2);
        setrlimit(RLIMIT_FSIZE, &small);
        // The error is kept until the limit and the signal handler are restored, as both apply to
        // the whole process and would otherwise reach later writes.
        std::exception_ptr error;
        try {
            atomicfile::write(path, bytes);
        } catch (...) {
            error = std::current_exception();
        }
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
        if (error)
            std::rethrow_exception(error);
    };
    server.enqueue(draftReply(QStringLiteral("运维")));
    type(QStringLiteral("好的"));
    // Submit returns before the commit is written. Waiting for the run to settle here would hang,
    // since the write is held until released is set.
    ASSERT_TRUE(async::runBlocking(turns->submit()));
    ASSERT_TRUE(pumpUntil([&] { return entered.load(); }));
    Message reply = Message::make(false, QStringLiteral("别处的回复"));
    // Lands between the start of the failing save and its undo, so putting back an older copy of
    // the whole history would lose it.
    workspace->appendOutsideRun(reply, other);
    released = true;
    ASSERT_TRUE(settle(chat));

    EXPECT_TRUE(failed.load());
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("保存失败，本次批量更改未提交。"));
    EXPECT_FALSE(roleNames().contains(QStringLiteral("运维")));
    EXPECT_EQ(this->chat(other).messages.last().text, QStringLiteral("别处的回复"));
    // Waits for outstanding saves, so that what is read back from the store is the final state and
    // not one still being written.
    async::runBlocking(workspace->flushed());
    const History stored = storedHistory();
    EXPECT_EQ(stored.conversation(other)->messages.last().text, QStringLiteral("别处的回复"));
    for (const Message& m : stored.conversation(chat)->messages)
        EXPECT_FALSE(m.text.toString().contains(QStringLiteral("已创建：运维")));
}

}  // namespace
