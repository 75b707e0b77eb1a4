#include "base/Async.h"
// An MCP step is titled by the server and tool of its definition, through the
// run loop with the app's MCP family.
#include "CallScenario.h"

#include "mcp/MCPTools.h"
#include "support/InMemoryKeychain.h"

#include <QTemporaryDir>

using namespace callscenario;

namespace {

QString fakeServer()
{
    return QStringLiteral(TAMSEL_TEST_DATA "/../../mcp/data/fake-stdio-server.sh");
}

class MCPStepTitle : public CallScenario {
protected:
    InMemoryKeychain keychain;
    std::unique_ptr<MCPTools> registry;
    QTemporaryDir logs;
    QString alpha;

    void SetUp() override
    {
        CallScenario::SetUp();
        registry = std::make_unique<MCPTools>(home.defaults(), keychain);
        const MCPServer server =
            async::runBlocking(registry->saveLocal(std::nullopt, QStringLiteral("Fake"), QUrl::fromLocalFile(fakeServer()),
                                {QStringLiteral("basic"), logs.filePath(QStringLiteral("lines.log"))}));
        async::runBlocking(registry->discover(server.id));
        alpha = MCPTools::functionName(server.id, QStringLiteral("alpha"));
        ASSERT_TRUE(registry->handles(alpha));
        AgentRuntime::Options options;
        options.approvals = &user;
        options.mcp = registry.get();
        MCPTools* mcp = registry.get();
        options.services.mcpRelevant = [mcp](const QString& texts) { return mcp->relevant(texts); };
        runtime = std::make_unique<AgentRuntime>(*workspace, std::move(options));
        installPhase();
    }
};

TEST_F(MCPStepTitle, TheStepNamesTheServerAndToolNotTheHashedName)
{
    workspace->setAccess(Access::full);
    const QUuid chat = addConversation();
    server.enqueue(toolReply({{QStringLiteral("m1"), alpha, {{QStringLiteral("x"), QStringLiteral("1")}}}}));
    server.enqueue(textReply(QStringLiteral("调用好了。")));

    QUuid runID;
    const TurnResult result = runTurn(chat, QStringLiteral("用 mcp 工具 alpha 试一下"), &runID);
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    const ::Run* record = run(runID);
    ASSERT_TRUE(record && record->operations);
    ASSERT_EQ(record->operations->size(), 1);
    const ChatOperation& step = record->operations->first();
    EXPECT_EQ(step.resolvedDisplay().action, QStringLiteral("调用 Fake · alpha"));
    EXPECT_FALSE(step.resolvedDisplay().action.contains(alpha.right(20)));
}

}  // namespace
