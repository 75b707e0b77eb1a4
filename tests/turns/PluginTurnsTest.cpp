/*
 * Follows a request to connect a plugin from recognising its text to the finished run. The fixture
 * installs the plugin turns over an MCPTools built on the scenario's defaults and keychain. The
 * first test only classifies texts and turns; the other two start turns with no model choice and
 * check the connection state, the run's status and the reply, once for a success and once for a
 * failing sign-in.
 */
#include "TurnScenario.h"

#include "mcp/MCPTools.h"
#include "turns/PluginTurns.h"

using namespace turntest;

namespace {

class PluginTurns : public TurnScenario {
public:
    std::unique_ptr<MCPTools> tools;
    std::shared_ptr<std::optional<QString>> activity = std::make_shared<std::optional<QString>>();

    void SetUp() override
    {
        TurnScenario::SetUp();
        // Written before MCPTools is built on the same defaults, so a connected browser later on
        // can only be the turn's doing.
        home.defaults().setValue(MCPTools::browserConnectedKey, false);
        tools = std::make_unique<MCPTools>(home.defaults(), keychain);
        pluginturns::install(*turns, *tools);
    }

    // Gives requestText the same words as the message, the case without attachments; a test that
    // wants an attachment overwrites requestText afterwards.
    QueuedTurn turnFor(const QUuid& conversation, const QString& text)
    {
        QueuedTurn turn;
        turn.conversation = conversation;
        turn.message = Message::make(true, text);
        turn.message.extras().requestText = text;
        turn.title = text;
        return turn;
    }
};

TEST_F(PluginTurns, AConnectionRequestIsRecognisedOnlyInThePlainText)
{
    struct Row {
        const char* text;
        const char* plugin;  // empty: none
    };
    const Row rows[] = {
        {"帮我连接一下 Google Docs", "docs"},
        {"连接谷歌日历插件", "calendar"},
        {"connect to GitHub", "github"},
        {"sign in to Slack.", ""},
        {"今天天气怎么样", ""},
    };
    for (const Row& row : rows) {
        TurnText text;
        text.text = QString::fromUtf8(row.text);
        const TurnClassification result = turns->classifier().classify(text, false);
        // The first character decides what is expected: "docs" starts with 'd', so a request must
        // be found, while "" starts with the terminating zero, so none may be.
        EXPECT_EQ(result.pluginRequest.has_value(), *row.plugin != 0) << row.text;
        if (result.pluginRequest)
            EXPECT_EQ(result.pluginRequest->value(u"id").toString(), QString::fromUtf8(row.plugin)) << row.text;
    }
    TurnText withFile;
    withFile.text = QStringLiteral("连接 GitHub");
    // The flag alone must rule the request out, since the same words without extras are recognised
    // at the end of this test.
    withFile.hasExtras = true;
    EXPECT_FALSE(turns->classifier().classify(withFile, false).pluginRequest);

    QueuedTurn attached = turnFor(QUuid::createUuid(), QStringLiteral("连接 GitHub"));
    // The visible text still reads as a plain request, but requestText now carries an attachment
    // line, so the two differ and no plugin may be returned.
    attached.message.extras().requestText = QStringLiteral("连接 GitHub\n\n[附件] a.txt");
    EXPECT_FALSE(pluginturns::requestedPlugin(attached));
    EXPECT_EQ(pluginturns::requestedPlugin(turnFor(QUuid::createUuid(), QStringLiteral("连接 GitHub")))->id,
              QStringLiteral("github"));
}

TEST_F(PluginTurns, TheConnectionRunsWithoutAModelAndAnswersWithThePluginsName)
{
    const QUuid id = newConversation();
    ASSERT_TRUE(async::runBlocking(turns->start(turnFor(id, QStringLiteral("连接浏览器插件")), std::nullopt)));
    ASSERT_TRUE(settle(id));
    EXPECT_TRUE(tools->browserConnected());
    const Message& reply = chat(id).messages.last();
    EXPECT_FALSE(reply.fromUser);
    EXPECT_EQ(reply.text, QStringLiteral("浏览器 已连接。"));
    EXPECT_FALSE(reply.model.has_value());
    EXPECT_EQ(latestRun(id)->status, QStringLiteral("已完成"));
    // With no model choice given, the whole turn has to complete without a single request to the
    // fake server.
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(PluginTurns, ASignInShowsItsActivityAndItsFailureEndsTheRun)
{
    // Shared between the test and the hook, which polls it every 10 ms, so the sign-in stays
    // pending until the test has seen its activity. The hook then throws and never yields a grant.
    auto release = std::make_shared<bool>(false);
    MCPTools::PluginHooks hooks;
    hooks.login = [release](QString, CancellationToken cancel) -> QCoro::Task<DriveGrant> {
        while (!*release) {
            co_await async::sleep(std::chrono::milliseconds(10), cancel);
        }
        throw WorkspaceError(QStringLiteral("浏览器授权失败。"));
    };
    tools->setPluginHooks(hooks);
    const QUuid id = newConversation();
    ASSERT_TRUE(async::runBlocking(turns->start(turnFor(id, QStringLiteral("connect to GitHub")), std::nullopt)));
    // Both conditions must hold at once, which proves the run is still live during the sign-in;
    // the activity text may reach the stream frame later, so it gets a wait of its own.
    ASSERT_TRUE(pumpUntil([&] { return isLive(id) && tools->connecting().contains(QStringLiteral("github")); }));
    EXPECT_TRUE(pumpUntil([&] { return workspace->sessions().streamFrame().activity == QStringLiteral("正在连接 GitHub…"); }, 3000));
    *release = true;
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(latestRun(id)->status, QStringLiteral("失败"));
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("浏览器授权失败。"));
    // A failed sign-in must not leave a server entry behind.
    EXPECT_TRUE(tools->servers().isEmpty());
}

}  // namespace
