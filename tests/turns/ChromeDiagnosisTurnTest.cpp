/*
 * Checks that a question about the Chrome connection is answered from a fake bridge without a
 * model request, and that such a turn waits for UIAutomationLock. SetUp starts the bridge and puts
 * its plug-in into the services before install() builds on them. The lock is shared across the
 * process, so both tests end by checking that nobody holds it.
 */
#include "LocalWorkScenario.h"

#include "agent/calls/UIAutomationLock.h"
#include "support/FakeChromeBridge.h"
#include "turns/ChromeDiagnosisTurn.h"

using namespace turntest;

namespace {

class ChromeDiagnosisTurn : public LocalWorkScenario {
public:
    std::unique_ptr<FakeChromeBridge> bridge;

    void SetUp() override
    {
        LocalWorkScenario::SetUp();
        bridge = std::make_unique<FakeChromeBridge>();
        bridge->writeManifests();
        // A ping gets the ready state; other operations get a finished page, whose host is the
        // site named in the expected answer.
        bridge->start([](const QJsonObject& request, const std::string&) {
            const QString op = request.value(QStringLiteral("op")).toString();
            return std::optional(FakeChromeBridge::reply(
                request, op == u"ping" ? QStringLiteral("ready") : QStringLiteral("complete https://example.com/a")));
        });
        services.chrome = std::make_shared<const ChromeTabPlugin>(bridge->setup());
        install();
    }
    void TearDown() override
    {
        // The base class goes first, so the turns are gone before the bridge they talk to.
        LocalWorkScenario::TearDown();
        bridge.reset();
    }
    // Of the shown conversation's run.
    QString activity() const { return workspace->sessions().shown().activity(); }
};

const QString ready = QStringLiteral("Chrome 浏览器代理已就绪（CDP 真机模式），当前活动网站：example.com。");

TEST_F(ChromeDiagnosisTurn, AStateQuestionIsAnsweredByTheBridgeNotTheModel)
{
    const QUuid id = newConversation();
    TurnText text;
    text.text = QStringLiteral("检查一下 Chrome 连接状态？");
    text.conversation = &chat(id);
    EXPECT_TRUE(turns->classifier().classify(text, false).chromeDiagnosis);

    ASSERT_TRUE(startRun(turnFor(id, text.text)));
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
    ASSERT_EQ(replies(id).size(), 1);
    EXPECT_EQ(replies(id)[0].text, ready);
    EXPECT_EQ(replies(id)[0].model, chromediagnosisturn::responder);
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_FALSE(UIAutomationLock::shared().held());

    // Not a plain typed turn: the model answers.
    QueuedTurn edited = turnFor(id, text.text);
    // The request text now holds more than the visible message, as it does with an attachment, and
    // that alone rules out the local answer.
    edited.message.extras().requestText = text.text + QStringLiteral("\n\n附加文本");
    EXPECT_FALSE(localanswers::chromeDiagnostic(edited));
}

TEST_F(ChromeDiagnosisTurn, WaitsBehindAnotherRunsInterfaceWork)
{
    struct Row {
        const char* name;
        bool stop;  // stopped while it waits, else the other run lets go
    };
    for (const Row row : {Row{"released", false}, Row{"stopped while waiting", true}}) {
        SCOPED_TRACE(row.name);
        // Kept in an optional so that reset() can let go of the lock in the middle of the test.
        std::optional<AsyncLock::Guard> other(async::runBlocking(UIAutomationLock::shared().reserve({}, CancellationToken())));
        const QUuid id = newConversation();
        ASSERT_TRUE(startRun(turnFor(id, QStringLiteral("Chrome 状态"))));
        ASSERT_TRUE(pumpUntil([&] { return activity() == chromediagnosisturn::waiting; }));
        // Pumps on after the waiting text appears, to show that the run stays blocked and does not
        // answer early.
        pumpFor(100);
        EXPECT_TRUE(replies(id).isEmpty());
        if (row.stop)
            turns->stop();
        else
            other.reset();
        ASSERT_TRUE(settle(id));
        // In the stopped row the guard is still held here and must go before the check below and
        // the next test. In the released row this does nothing.
        other.reset();
        EXPECT_EQ(latestRun(id)->status, row.stop ? runstatus::stopped : runstatus::completed);
        EXPECT_EQ(replies(id).size(), row.stop ? 0 : 1);
        EXPECT_FALSE(UIAutomationLock::shared().held());
    }
}

}  // namespace
