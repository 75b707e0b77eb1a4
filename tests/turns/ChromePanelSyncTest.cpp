/*
 * Drives the panel sync through single exchanges with a scripted extension and checks both
 * directions: the session, ack and JSON view it sends, and the state it takes from the reply. A
 * sync first sends what the panel knew beforehand and then handles the next prepared reply. The
 * effect of a reply therefore shows at once in panelSession(), panelAck() and panelChat(), but in
 * the view not before the following sync. Messages that are taken start turns against the scripted
 * model server of the base scenario. The last test replaces the hand-driven exchange with real
 * polling over a fake bridge.
 */
#include "base/Async.h"
#include "TurnScenario.h"
#include "store/RunStatus.h"
#include "support/FakeChromeBridge.h"
#include "turns/ChromePanelSync.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <deque>

namespace {

using namespace turntest;

// The panel sync over a scripted extension: each sync records what it sent
// and gets the next prepared reply (an empty object when none is left).
class PanelSync : public TurnScenario {
public:
    // A pointer, since it needs *turns from the base SetUp() and has to go before the base is torn
    // down; the last test also swaps it for another one.
    std::unique_ptr<ChromePanelSync> panel;
    std::deque<QJsonObject> replies;
    QList<ChromeTabPlugin::Arguments> sent;
    // Upper case without braces is also the form in which the view carries an approval id, so ids
    // can be compared as plain strings.
    const QString sessionA = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString sessionB = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    void SetUp() override
    {
        // The base comes first, because the panel is built on its turns object.
        TurnScenario::SetUp();
        panel = std::make_unique<ChromePanelSync>(*turns, std::make_shared<ChromeTabPlugin>());
    }

    void TearDown() override
    {
        // The reverse of SetUp(): the panel was given *turns, so it is destroyed before the base
        // cleans up.
        panel.reset();
        TurnScenario::TearDown();
    }

    // Blocks until the exchange is over, which keeps the captured this valid while the coroutine
    // runs.
    void sync()
    {
        async::runBlocking(panel->sync([this](QString op, ChromeTabPlugin::Arguments arguments) -> QCoro::Task<QString> {
            // EXPECT and not ASSERT, because a failing ASSERT uses a plain return, which a
            // coroutine may not contain.
            EXPECT_EQ(op, QStringLiteral("panelSync"));
            sent.append(arguments);
            // With no reply left this stays {}, which names no session and so leaves the panel
            // state as it was. Tests use that to look at the next view alone.
            QJsonObject reply;
            if (!replies.empty()) {
                reply = replies.front();
                replies.pop_front();
            }
            co_return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        }));
    }

    static QJsonObject message(const QString& id, const QString& text)
    {
        return QJsonObject{{"id", id}, {"text", text}};
    }

    // Needs at least one sync() before it, and shows the state from before that sync's reply was
    // handled.
    QJsonObject lastView() const
    {
        return QJsonDocument::fromJson(sent.last().value(QStringLiteral("view")).toUtf8()).object();
    }

    // Sends one panel message in session and waits for its turn to end.
    QString takeMessage(const QString& session, const QString& text)
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        replies.push_back({{"session", session}, {"pending", message(id, text)}});
        // This runs just the exchange. Tests follow with settle() for a finished turn, or with
        // pumpUntil() for one that is held open.
        sync();
        return id;
    }
};

TEST_F(PanelSync, FirstSyncSendsAnEmptyViewAndTakesTheSession)
{
    replies.push_back({{"session", sessionA}});
    sync();
    ASSERT_EQ(sent.size(), 1);
    // The first request goes out before any reply has come, so there is no session or ack to name
    // yet.
    EXPECT_EQ(sent[0].value(QStringLiteral("session")), QString());
    EXPECT_EQ(sent[0].value(QStringLiteral("ack")), QString());
    EXPECT_EQ(lastView(), (QJsonObject{{"busy", false}, {"progress", ""}, {"messages", QJsonArray()}}));
    EXPECT_EQ(panel->panelSession(), sessionA);

    // A reply without a valid session is ignored whole.
    replies.push_back({{"session", "not-a-uuid"}, {"pending", message(QUuid::createUuid().toString(), "x")}});
    // The reply also offers a message; that no conversation appears shows that the bad session
    // discards the offer too.
    sync();
    EXPECT_EQ(panel->panelSession(), sessionA);
    EXPECT_FALSE(panel->panelChat());
}

TEST_F(PanelSync, AMessageRunsATurnOfItsOwnConversationAndIsAcknowledgedOnce)
{
    server.enqueue(answer({QStringLiteral("你好，我在。")}));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QJsonObject offer{{"session", sessionA}, {"pending", message(id, QStringLiteral("  帮我看看当前页面，谢谢你啊朋友们大家好  "))}};
    replies.push_back(offer);
    sync();
    ASSERT_TRUE(panel->panelChat());
    const QUuid chat = *panel->panelChat();
    // Checked before settle(), as the ack confirms that the message was taken, not that its turn
    // is done.
    EXPECT_EQ(panel->panelAck(), id);
    // The local chat hides the fixture's chat(), hence this->. The text has 23 characters with its
    // outer spaces; the title keeps the first 20, leading spaces included, and adds an ellipsis,
    // while the stored message below stays untrimmed.
    EXPECT_EQ(this->chat(chat).title, QStringLiteral("Chrome · ") + QStringLiteral("  帮我看看当前页面，谢谢你啊朋友们大家…"));
    ASSERT_TRUE(settle(chat));
    EXPECT_EQ(latestRun(chat)->title, QStringLiteral("Chrome 网页对话"));
    EXPECT_EQ(latestRun(chat)->status, runstatus::completed);
    EXPECT_EQ(texts(chat), (QStringList{QStringLiteral("  帮我看看当前页面，谢谢你啊朋友们大家好  "), QStringLiteral("你好，我在。")}));
    // The model was told it answers the side panel.
    EXPECT_TRUE(server.requests().last().body.contains("Chrome 侧栏对话"));

    // Offered again: acknowledged before, so nothing happens.
    replies.push_back(offer);
    sync();
    // The ack from the first exchange went out with this sync. Two texts and one model request in
    // total show that the repeated id started no second turn.
    EXPECT_EQ(sent.last().value(QStringLiteral("ack")), id);
    EXPECT_EQ(texts(chat).size(), 2);
    EXPECT_EQ(lastView().value(QStringLiteral("messages")).toArray().size(), 2);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(PanelSync, TheViewHoldsTheLastTenMessagesWithinItsLimits)
{
    server.enqueue(answer({QStringLiteral("好")}));
    // A real message comes first, because the view is built from the panel's own conversation and
    // there is none until a message was taken.
    takeMessage(sessionA, QStringLiteral("开始"));
    const QUuid chat = *panel->panelChat();
    ASSERT_TRUE(settle(chat));
    workspace->modifyHistory([&](History& history) {
        Conversation* c = history.conversation(chat);
        // Two messages exist already, so this makes 25. The last ten are i = 13 to 22: 13 is odd
        // and comes from the assistant, 22 is even and comes from the user, its 5000 characters
        // cut to 3500 in the view.
        for (int i = 0; i < 23; ++i)
            c->messages.append(Message::make(i % 2 == 0, i == 22 ? QString(5000, u'a') : QString::number(i)));
    });
    replies.push_back({{"session", sessionA}});
    sync();
    QJsonArray rows = lastView().value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows.first().toArray(), (QJsonArray{"assistant", "13"}));
    EXPECT_EQ(rows.last().toArray(), (QJsonArray{"user", QString(3500, u'a')}));

    // Rows of 10,500 bytes each: only one fits in 20,000.
    workspace->modifyHistory([&](History& history) {
        for (Message& m : history.conversation(chat)->messages)
            m.text = QString(3500, u'字');
    });
    // No reply is prepared, so session and conversation stay and this view shows the changed
    // texts. Two rows would already need 21,000 bytes.
    sync();
    rows = lastView().value(QStringLiteral("messages")).toArray();
    EXPECT_EQ(rows.size(), 1);
    // A row that alone is over the limit (escaped controls take six bytes): sent without rows.
    workspace->modifyHistory([&](History& history) { history.conversation(chat)->messages.last().text = QString(3500, QChar(1)); });
    // The newest row now takes 3500 times six, or 21,000 bytes. An older row of 10,500 bytes would
    // fit, but the view does not fall back to it.
    sync();
    EXPECT_TRUE(lastView().value(QStringLiteral("messages")).toArray().isEmpty());
}

TEST_F(PanelSync, RefusedMessagesAreAcknowledgedWithANotice)
{
    // Without its connection the workspace has no model to choose once the choice is refreshed;
    // the ASSERT secures that starting point.
    async::runBlocking(workspace->connections().remove(connection));
    workspace->models().refreshChoice();
    ASSERT_FALSE(workspace->models().choice());
    const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    replies.push_back({{"session", sessionA}, {"pending", message(first, QStringLiteral("你好"))}});
    sync();
    // A refused message moves the ack like an accepted one, but leaves a notice in place of a
    // conversation.
    EXPECT_EQ(panel->panelAck(), first);
    EXPECT_EQ(panel->panelNotice(), ChromePanelSync::modelNotice);
    EXPECT_FALSE(panel->panelChat());
    replies.push_back({{"session", sessionA}});
    // The notice was set after the previous view had gone out, so it takes one more sync to reach
    // the extension, in the progress field.
    sync();
    EXPECT_EQ(lastView().value(QStringLiteral("progress")).toString(), ChromePanelSync::modelNotice);

    // With a model the next message runs and clears the notice; one more while it runs is refused.
    async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
    workspace->models().use(ModelChoice{connection, QStringLiteral("test-model")});
    server.enqueue(stalled(QStringLiteral("正在")));
    takeMessage(sessionA, QStringLiteral("第二条"));
    EXPECT_EQ(panel->panelNotice(), QString());
    const QUuid chat = *panel->panelChat();
    // The request must have reached the server, so that the third message really meets a running
    // turn.
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
    takeMessage(sessionA, QStringLiteral("第三条"));
    EXPECT_EQ(panel->panelNotice(), ChromePanelSync::runningNotice);
    EXPECT_EQ(texts(chat), QStringList{QStringLiteral("第二条")});
    EXPECT_TRUE(isLive(chat));

    // Text limits: 12,001 bytes is neither taken nor acknowledged.
    const QString ack = panel->panelAck();
    replies.push_back({{"session", sessionA}, {"pending", message(QUuid::createUuid().toString(), QString(12001, u'a'))}});
    sync();
    // An unchanged ack tells an ignored message from a refused one, which would have moved it as
    // the first message did.
    EXPECT_EQ(panel->panelAck(), ack);
}

TEST_F(PanelSync, TheBusyViewCarriesTheApprovalAndTheDecisionAnswersIt)
{
    server.enqueue(stalled(QStringLiteral("思考中")));
    takeMessage(sessionA, QStringLiteral("去付款"));
    const QUuid chat = *panel->panelChat();
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
    ConversationSession* session = workspace->sessions().router().find(chat);
    ASSERT_TRUE(session && session->active);
    // Built by hand from the live session, so that the approval belongs to the run the panel
    // started.
    RunContext context;
    context.workspace = workspace.get();
    context.session = session;
    context.conversationId = chat;
    context.runId = *session->currentRun;
    context.cancellation = *session->active;
    Approval approval;
    approval.id = QUuid::createUuid();
    approval.action = QStringLiteral("点击 Chrome 页面元素");
    approval.target = QString(2000, u't');
    // Empty while the approval is open. The coroutine below writes through a pointer to it, so it
    // has to live until the decision arrives.
    std::optional<bool> answer;
    // The lambda captures nothing: parameters are copied into the coroutine frame, whereas
    // captures would vanish with the temporary lambda at the first suspension.
    async::launch([](WorkspaceSessions* sessions, RunContext context, Approval approval, std::optional<bool>* answer) -> QCoro::Task<> {
        *answer = co_await sessions->requestApproval(context, approval);
    }(&workspace->sessions(), context, approval, &answer));
    pumpUntil([&] { return session->approval.has_value(); });
    // The view is expected to end with the streamed text, so that text has to be in the frame
    // before the sync.
    ASSERT_TRUE(pumpUntil([&] { return session->frame.streamingText == QStringLiteral("思考中"); }));

    replies.push_back({{"session", sessionA}});
    sync();
    const QJsonObject view = lastView();
    EXPECT_TRUE(view.value(QStringLiteral("busy")).toBool());
    // The target of 2000 characters is cut to 1300; id and action go out in full.
    EXPECT_EQ(view.value(QStringLiteral("approval")).toObject(),
              (QJsonObject{{"id", approval.id.toString(QUuid::WithoutBraces).toUpper()},
                           {"action", approval.action},
                           {"target", QString(1300, u't')}}));
    EXPECT_EQ(view.value(QStringLiteral("messages")).toArray().last().toArray(), (QJsonArray{"assistant", "思考中"}));

    // A decision for another id is ignored; the right one answers the card.
    replies.push_back({{"session", sessionA}, {"decision", QJsonObject{{"id", QUuid::createUuid().toString()}, {"ok", true}}}});
    sync();
    // This wait is expected to run out. It gives a wrongly matched decision time to resume the
    // coroutine before the check.
    pumpUntil([&] { return answer.has_value(); }, 300);
    EXPECT_FALSE(answer.has_value());
    replies.push_back({{"session", sessionA},
                       {"decision", QJsonObject{{"id", approval.id.toString(QUuid::WithoutBraces).toUpper()}, {"ok", true}}}});
    sync();
    EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
}

TEST_F(PanelSync, ANewSessionStopsThePanelRunAndStartsAfresh)
{
    // The stalled reply keeps the run open, so its end below comes from the change of session.
    server.enqueue(stalled(QStringLiteral("…")));
    takeMessage(sessionA, QStringLiteral("第一"));
    const QUuid first = *panel->panelChat();
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
    workspace->setSelected(std::nullopt);  // the panel conversation is not the shown one

    replies.push_back({{"session", sessionB}});
    sync();
    ASSERT_TRUE(settle(first));
    EXPECT_EQ(latestRun(first)->status, runstatus::stopped);
    EXPECT_EQ(panel->panelSession(), sessionB);
    // The ack belongs to the old session and is cleared along with the conversation.
    EXPECT_EQ(panel->panelAck(), QString());
    EXPECT_FALSE(panel->panelChat());

    server.enqueue(answer({QStringLiteral("新")}));
    takeMessage(sessionB, QStringLiteral("第二"));
    ASSERT_TRUE(panel->panelChat());
    EXPECT_NE(*panel->panelChat(), first);
    ASSERT_TRUE(settle(*panel->panelChat()));
}

// The poll over the real host: a lost socket ends the session and its run.
TEST_F(PanelSync, LostSocketStopsThePanelRun)
{
    FakeChromeBridge bridge;
    bridge.writeManifests();
    const QString pendingID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString session = sessionA;
    bridge.start([pendingID, session](const QJsonObject& request, const std::string&) {
        QJsonObject result{{"session", session}};
        // The message is offered until its ack comes back: the first request has none and gets it,
        // a later one carrying pendingID does not.
        if (request.value(QStringLiteral("ack")).toString() != pendingID)
            result.insert(QStringLiteral("pending"), QJsonObject{{"id", pendingID}, {"text", QStringLiteral("你好")}});
        return std::optional(FakeChromeBridge::reply(request, QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))));
    });
    // Takes the place of the panel from SetUp(); its plugin talks to the bridge, so sync() and
    // replies play no part here.
    panel = std::make_unique<ChromePanelSync>(*turns, std::make_shared<ChromeTabPlugin>(bridge.setup()));
    server.enqueue(stalled(QStringLiteral("…")));
    panel->startPolling();
    ASSERT_TRUE(pumpUntil([&] { return panel->panelChat().has_value() && server.requests().size() == 1; }));
    const QUuid chat = *panel->panelChat();
    // The next polls acknowledge the message once and show the run as busy.
    ASSERT_TRUE(pumpUntil([&] { return bridge.requests().size() >= 3; }));
    // A copy, as polling goes on adding requests. Request 0 brought the message, 1 is the first
    // with its ack, and 2 shows the run as busy.
    const auto requests = bridge.requests();
    EXPECT_EQ(requests[1].value(QStringLiteral("ack")).toString(), pendingID);
    EXPECT_TRUE(QJsonDocument::fromJson(requests[2].value(QStringLiteral("view")).toString().toUtf8())
                    .object()
                    .value(QStringLiteral("busy"))
                    .toBool());
    EXPECT_EQ(texts(chat), QStringList{QStringLiteral("你好")});

    // The model reply is stalled, so it is the lost bridge that ends the run, and the panel
    // forgets session and conversation with it.
    bridge.stop();
    ASSERT_TRUE(settle(chat));
    EXPECT_EQ(latestRun(chat)->status, runstatus::stopped);
    EXPECT_EQ(panel->panelSession(), QString());
    EXPECT_FALSE(panel->panelChat());
}

}  // namespace
