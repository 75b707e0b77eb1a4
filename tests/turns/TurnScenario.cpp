/*
 * Builds the fixture that turn tests run on, plus canned streamed replies for its fake model
 * server. SetUp loads a workspace over a temp home, saves and chooses one connection, then puts
 * the agent runtime and the turn lifecycle on top. Tests queue a reply, start a turn and call
 * settle, which pumps events until the run has ended. TearDown cancels what is still live and
 * pumps until the sessions are gone, before the fixture's members are destroyed.
 */
#include "base/Async.h"
#include "TurnScenario.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/HistoryDocument.h"
#include "store/RunStatus.h"
#include "store/WorkspaceEnvironment.h"
#include "support/LoadedWorkspace.h"

#include <QFile>

namespace turntest {

// The default finish is a JSON null, not undefined, so a plain chunk(delta) still carries
// "finish_reason": null. Only an explicitly undefined value leaves the key out.
QByteArray chunk(const QJsonObject& delta, const QJsonValue& finish)
{
    QJsonObject choice{{"index", 0}, {"delta", delta}};
    if (!finish.isUndefined())
        choice.insert("finish_reason", finish);
    return QJsonDocument(QJsonObject{{"model", "test-model"}, {"choices", QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}

FakeResponse answer(const QStringList& pieces, int gapMs)
{
    QList<FakeResponse::Piece> events;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // With pieces A and B and gapMs 50, A gets a gap of 0 and B one of 50.
        for (FakeResponse::Piece piece : FakeResponse::sseEvents({chunk({{"content", pieces.at(i)}})}, false))
            events.append({piece.bytes, i == 0 ? 0 : gapMs});
    }
    events.append(FakeResponse::sseEvents({chunk({}, "stop")}, true));
    return FakeResponse::eventStream(events);
}

FakeResponse stalled(const QString& first)
{
    return FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", first}})}, false),
                                     FakeResponse::Ending::Stall);
}

void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void TurnScenario::SetUp()
{
    WorkspaceEnvironment environment = testsupport::workspaceEnvironment(home);
    // The workspace gets pointers to fixture members. Both are declared before it, so they are
    // destroyed after it.
    environment.keychain = &keychain;
    environment.writer = &writer;
    workspace = testsupport::loadedWorkspace(std::move(environment));
    async::runBlocking(workspace->flushed());

    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
    workspace->models().use(ModelChoice{connection, QStringLiteral("test-model")});
    workspace->setAccess(Access::full);

    runtime = std::make_unique<AgentRuntime>(*workspace);
    turns = std::make_unique<TurnLifecycle>(*workspace, agentTurnOf(runtime->runner()));
}

void TurnScenario::TearDown()
{
    for (ConversationSession* session : workspace->sessions().router().live())
        if (session->active)
            session->active->cancel();
    pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
    async::runBlocking(runtime->backgroundCommands().stopAll(std::nullopt));
    pumpFor(50);
}

QString TurnScenario::historyPath() const
{
    return home.dataHome() + QStringLiteral("/Halvex/workspace.json");
}

History TurnScenario::storedHistory() const
{
    QFile file(historyPath());
    // A file that can't be opened reads as an empty history, so a test may poll before the first
    // save.
    if (!file.open(QIODevice::ReadOnly))
        return History();
    return historydocument::decode(file.readAll());
}

QUuid TurnScenario::newConversation(const QString& title)
{
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = title;
    workspace->modifyHistory([&](History& history) { history.conversations.prepend(conversation); });
    workspace->setSelected(conversation.id);
    return conversation.id;
}

const ::Run* TurnScenario::latestRun(const QUuid& conversation) const
{
    // The first match is the newest only while the list is newest first. The pointer leads into
    // that list, so don't hold it across a new run.
    for (const ::Run& run : workspace->history().runs)
        if (run.conversation == conversation)
            return &run;
    return nullptr;
}

bool TurnScenario::isLive(const QUuid& conversation) const
{
    return workspace->sessions().router().find(conversation) != nullptr;
}

bool TurnScenario::settle(const QUuid& conversation, int limitMs)
{
    return pumpUntil(
        [&] {
            // A run must exist: a conversation that never started one waits out limitMs and gives
            // false.
            const ::Run* run = latestRun(conversation);
            return !isLive(conversation) && !turns->isBusy(conversation) && run && !runstatus::isLive(run->status);
        },
        limitMs);
}

QStringList TurnScenario::texts(const QUuid& conversation) const
{
    QStringList list;
    for (const Message& message : chat(conversation).messages)
        list.append(message.text);
    return list;
}

}  // namespace turntest
