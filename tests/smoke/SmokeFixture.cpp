/*
 * Scripts model replies as streamed chat-completions events and runs a workspace against the local
 * fake server. SetUp makes the workspace, loads it with the fake connection chosen, and builds the
 * runtime and turn lifecycle over it. Waiting goes through pumpWhile, which keeps the Qt event
 * loop turning on the test's own thread. TearDown winds down in order: cancel, wait for the
 * sessions to leave the router, stop background commands, flush.
 */
#include "base/Async.h"
#include "SmokeFixture.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/ConversationActions.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace smoketest {

QByteArray chunk(const QJsonObject& delta, const QJsonValue& finish)
{
    QJsonObject choice{{"index", 0}, {"delta", delta}};
    // A default-constructed QJsonValue is null, not undefined, so chunk(delta) still writes
    // "finish_reason": null. The key is left out only for an explicitly undefined value.
    if (!finish.isUndefined())
        choice.insert("finish_reason", finish);
    return QJsonDocument(QJsonObject{{"model", "fake-model"}, {"choices", QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}

FakeResponse answer(const QString& text)
{
    return FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", text}}), chunk({}, "stop")}, true));
}

FakeResponse toolCall(const QString& name, const QStringList& argumentPieces, int firstMs, int gapMs,
                      FakeResponse::Ending ending)
{
    QList<FakeResponse::Piece> pieces;
    for (qsizetype i = 0; i < argumentPieces.size(); ++i) {
        QJsonObject function{{"arguments", argumentPieces.at(i)}};
        QJsonObject call{{"index", 0}, {"function", function}};
        // Only the first piece carries the id, type and name; later ones hold just index 0 and
        // more argument text. The call is rebuilt because it already holds a copy of function made
        // before the name went in.
        if (i == 0) {
            function.insert("name", name);
            call = QJsonObject{{"index", 0}, {"id", "call_1"}, {"type", "function"}, {"function", function}};
        }
        for (FakeResponse::Piece piece :
             FakeResponse::sseEvents({chunk({{"tool_calls", QJsonArray{call}}})}, false))
            pieces.append({piece.bytes, i == 0 ? firstMs : gapMs});
    }
    // Any other ending leaves the call without its finish reason, as if the provider went quiet
    // halfway through.
    if (ending == FakeResponse::Ending::Complete)
        pieces.append(FakeResponse::sseEvents({chunk({}, "tool_calls")}, true));
    return FakeResponse::eventStream(pieces, ending);
}

void SmokeFixture::SetUp()
{
    makeWorkspace();
    loadWorkspace();
    runtime = std::make_unique<AgentRuntime>(*workspace);
    turns = std::make_unique<TurnLifecycle>(*workspace, agentTurnOf(runtime->runner()));
}

void SmokeFixture::makeWorkspace(std::optional<QString> projectsDirectory)
{
    WorkspaceEnvironment environment = testsupport::workspaceEnvironment(home);
    // The environment keeps only a pointer. The keychain is declared before the workspace, so it
    // is destroyed after it.
    environment.keychain = &keychain;
    if (projectsDirectory)
        QDir().mkpath(*projectsDirectory);
    environment.smokeProjectsDirectory = std::move(projectsDirectory);
    workspace = std::make_unique<Workspace>(std::move(environment));
}

void SmokeFixture::loadWorkspace()
{
    async::runBlocking(workspace->load());
    async::runBlocking(workspace->flushed());

    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("fake");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("fake-model")};
    async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-smoke-test-key")));
    workspace->models().use(ModelChoice{connection, QStringLiteral("fake-model")});
    workspace->setAccess(Access::full);
}

void SmokeFixture::TearDown()
{
    for (ConversationSession* session : workspace->sessions().router().live())
        if (session->active)
            session->active->cancel();
    // The wait ends after 60 s even if a session is still there.
    pumpWhile([&] { return !workspace->sessions().router().isEmpty(); });
    // A derived fixture that replaces SetUp may leave runtime null.
    if (runtime)
        async::runBlocking(runtime->backgroundCommands().stopAll(std::nullopt));
    async::runBlocking(workspace->flushed());
}

QUuid SmokeFixture::newChat()
{
    ConversationActions::of(*workspace).newChat();
    return *workspace->selected();
}

void SmokeFixture::pumpWhile(const std::function<bool()>& busy, ManualClock* clock, qint64 stepMs,
                             const std::function<void()>& each)
{
    // The fake clock goes no faster than real time, so the network and the
    // writer thread keep up with it.
    QElapsedTimer real;
    real.start();
    qint64 advanced = 0;
    while (busy() && real.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // At most one step is made per pass, so after a 35 ms pass with stepMs 10 the clock moves
        // 10 and catches up over the next passes.
        if (clock && real.elapsed() - advanced >= stepMs) {
            clock->advance(stepMs);
            advanced += stepMs;
        }
        if (each)
            each();
    }
}

}  // namespace smoketest
