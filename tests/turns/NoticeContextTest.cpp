// The app's own notices (replies marked localNotice) stay in the transcript:
// no road that hands a conversation's messages to a model passes them on. A
// row for each road: the turn's request, the older messages a steered turn
// takes in, the continuation of a cut-off reply, the dual drafts' context and
// the earlier messages the role-creation question quotes.
#include "base/Async.h"
#include "TurnScenario.h"

#include "commands/WorkspaceStudio.h"
#include "files/LocalFileDefinitions.h"
#include "provider/Connections.h"
#include "turns/ChatSkinTurns.h"
#include "turns/DraftTurns.h"
#include "turns/continuation/TurnRecoveries.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

using namespace turntest;

namespace {

const QString earlier = QStringLiteral("第一个问题：帮我整理一份旅行清单");
const QString notice = QStringLiteral("接口请求失败（HTTP 418）。");

class NoticeContext;

struct NoticeRow {
    const char* name;
    // Drives the road over a conversation that holds the earlier question and
    // the notice; the turn it starts has ended when it returns.
    void (*drive)(NoticeContext& test, const QUuid& chat);
};

void PrintTo(const NoticeRow& row, std::ostream* out)
{
    *out << row.name;
}

class NoticeContext : public TurnScenario, public ::testing::WithParamInterface<NoticeRow> {
public:
    FakeModelServer partnerServer;
    APIConnection partner;
    QTemporaryDir dir;
    QString project;
    std::unique_ptr<TurnRecoveries> recoveries;

    void SetUp() override
    {
        TurnScenario::SetUp();
        recoveries = std::make_unique<TurnRecoveries>(*turns);
        draftturns::install(*turns, {[](const QString&) { return LocalFiles::definitions(); }});
        Workspace* shared = workspace.get();
        turns->setPartnerLookup(
            [shared](const ModelChoice& creator) { return workspacestudio::partnerAvailable(*shared, creator); });
        partner.id = QUuid::createUuid();
        partner.name = QStringLiteral("partner");
        partner.baseURL = partnerServer.baseUrl() + QStringLiteral("/v1");
        partner.models = {QStringLiteral("partner-model")};
        async::runBlocking(workspace->connections().save(partner, QStringLiteral("sk-partner")));
        ASSERT_TRUE(dir.isValid());
        project = QDir(dir.path()).canonicalPath() + QStringLiteral("/project");
        ASSERT_TRUE(QDir().mkpath(project));
        QProcess git;
        git.setWorkingDirectory(project);
        git.start(QStringLiteral("/usr/bin/git"), {QStringLiteral("init"), QStringLiteral("-q")});
        ASSERT_TRUE(git.waitForFinished(10000));
    }
    void TearDown() override
    {
        TurnScenario::TearDown();
        recoveries.reset();
    }

    // A conversation whose earlier turn ended in the app's notice.
    QUuid chatWithNotice()
    {
        const QUuid chat = newConversation();
        Message failed = Message::make(false, notice);
        failed.localNotice = true;
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->messages.append(Message::make(true, earlier));
            history.conversation(chat)->messages.append(failed);
        });
        return chat;
    }
    void append(const QUuid& chat, const Message& message)
    {
        workspace->modifyHistory([&](History& history) { history.conversation(chat)->messages.append(message); });
    }
};

void mainRequest(NoticeContext& test, const QUuid& chat)
{
    test.server.enqueue(answer({QStringLiteral("清单如下。")}));
    test.type(QStringLiteral("请再试一次，帮我写一个统计文本文件行数的 Python 脚本"));
    test.turns->send();
    ASSERT_TRUE(test.settle(chat));
}

// A greeting goes alone; the steering message after it brings the older messages in.
void steeredTurn(NoticeContext& test, const QUuid& chat)
{
    test.server.enqueue(stalled(QStringLiteral("你好！")));
    test.server.enqueue(answer({QStringLiteral("好的")}));
    Workspace* workspace = test.workspace.get();
    QObject::connect(&test.server, &FakeModelServer::requestReceived, workspace, [workspace, chat](int index) {
        if (index == 0)
            workspace->sessions().deliverSteer(chat, Message::make(true, QStringLiteral("再看看测试脚本")));
    });
    test.type(QStringLiteral("你好"));
    test.turns->send();
    ASSERT_TRUE(test.settle(chat));
    ASSERT_EQ(test.server.requests().size(), 2);
}

// The composer's send with nothing in it continues the cut-off reply.
void continuation(NoticeContext& test, const QUuid& chat)
{
    test.append(chat, Message::make(true, QStringLiteral("写一首诗")));
    Message cut = Message::make(false, QStringLiteral("床前明月光，"));
    cut.interrupted = true;
    test.append(chat, cut);
    ASSERT_EQ(test.recoveries->continuation().resumableReplyID(), std::optional<QUuid>(cut.id));
    test.server.enqueue(answer({QStringLiteral("疑是地上霜。")}));
    test.turns->send();
    ASSERT_TRUE(test.settle(chat));
    EXPECT_EQ(test.chat(chat).messages.last().text, QStringLiteral("床前明月光，疑是地上霜。"));
}

void dualDrafts(NoticeContext& test, const QUuid& chat)
{
    test.workspace->modifyHistory([&](History& history) {
        history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(test.project, true);
    });
    test.server.enqueue(answer({QStringLiteral("A：不用改。")}));
    test.partnerServer.enqueue(answer({QStringLiteral("B：不用改。")}));
    QueuedTurn turn;
    turn.conversation = chat;
    turn.message = Message::make(true, QStringLiteral("给 main 加上参数"));
    turn.title = QStringLiteral("双稿");
    turn.directory = StoredUrl::fromLocalPath(test.project, true);
    turn.collaboration =
        StudioCollaboration{StudioCollaborationMode::dualDraftOnce, test.partner.id, QStringLiteral("partner-model")};
    ASSERT_TRUE(async::runBlocking(test.turns->start(turn, ModelChoice{test.connection, QStringLiteral("test-model")})));
    ASSERT_TRUE(test.settle(chat));
    ASSERT_FALSE(test.partnerServer.requests().isEmpty());
}

// A request to create a role asks the model first, quoting the earlier messages.
void roleCreation(NoticeContext& test, const QUuid& chat)
{
    chatskinturns::install(*test.turns);
    const QJsonObject decision{{"role", "assistant"}, {"content", QStringLiteral(R"({"action":"chat"})")}};
    test.server.enqueue(FakeResponse::json(QJsonObject{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", decision}}}}}));
    test.server.enqueue(answer({QStringLiteral("好的")}));
    test.type(QStringLiteral("帮我创建一个高级架构师的角色"));
    test.turns->send();
    ASSERT_TRUE(test.settle(chat));
    ASSERT_EQ(test.server.requests().size(), 2);
}

TEST_P(NoticeContext, TheNoticeNeverReachesTheModel)
{
    const QUuid id = chatWithNotice();
    GetParam().drive(*this, id);
    if (HasFatalFailure())
        return;
    QList<RecordedRequest> requests = server.requests();
    requests.append(partnerServer.requests());
    ASSERT_FALSE(requests.isEmpty());
    bool earlierSent = false;
    for (const RecordedRequest& request : requests) {
        for (const QJsonValue& value : request.json().value(u"messages").toArray()) {
            const QJsonObject message = value.toObject();
            const QString content = QString::fromUtf8(QJsonDocument(QJsonArray{message.value(u"content")}).toJson());
            earlierSent = earlierSent || content.contains(earlier);
            EXPECT_FALSE(content.contains(notice)) << message.value(u"role").toString().toStdString();
        }
    }
    // The road did take the conversation's messages: the one before the notice went.
    EXPECT_TRUE(earlierSent);
    // The notice stays in the transcript.
    EXPECT_EQ(chat(id).messages.at(1).text, notice);
}

INSTANTIATE_TEST_SUITE_P(Roads, NoticeContext,
                         ::testing::Values(NoticeRow{"main_request", &mainRequest},
                                           NoticeRow{"older_messages_of_a_steered_turn", &steeredTurn},
                                           NoticeRow{"continuation_of_a_cut_reply", &continuation},
                                           NoticeRow{"dual_drafts_context", &dualDrafts},
                                           NoticeRow{"role_creation_reference", &roleCreation}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
