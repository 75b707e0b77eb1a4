/*
 * Runs a whole agent turn against a fake model server and a scripted user, then lets a test read
 * back what the model was sent. SetUp builds the workspace, the runtime on top of it and the
 * tool-call phase from the current hooks. A test queues server replies first, then calls runTurn,
 * which blocks on startTurn; that records the user message and the run, opens a session and calls
 * the model runner. Afterwards requestMessages and toolMessages read the server's recorded
 * requests, while conversation reads the workspace history.
 */
#include "CallScenario.h"

#include "provider/APIConnection.h"
#include "provider/ModelChoice.h"
#include "shell/BackgroundCommandManager.h"
#include "support/LoadedWorkspace.h"

namespace callscenario {

// The whole text travels in one content chunk, and a second chunk without content carries "stop"
// to end the reply normally.
FakeResponse textReply(const QString& text)
{
    return FakeResponse::eventStream(FakeResponse::sseEvents(
        {chunk({{QStringLiteral("content"), text}}), chunk({}, QStringLiteral("stop"))}));
}

// Each call arrives complete in a chunk of its own, numbered by its place in the list; the closing
// chunk says "tool_calls" instead of "stop".
FakeResponse toolReply(const QList<ToolCallSpec>& calls)
{
    QList<QByteArray> events;
    for (int i = 0; i < calls.size(); ++i) {
        // The chat format carries arguments as a JSON string inside the JSON, not as a nested
        // object, so they are serialized separately. A spec with no arguments gives "{}".
        const QString arguments = QString::fromUtf8(QJsonDocument(calls[i].arguments).toJson(QJsonDocument::Compact));
        const QJsonObject call{{QStringLiteral("index"), i},
                               {QStringLiteral("id"), calls[i].id},
                               {QStringLiteral("type"), QStringLiteral("function")},
                               {QStringLiteral("function"),
                                QJsonObject{{QStringLiteral("name"), calls[i].name}, {QStringLiteral("arguments"), arguments}}}};
        events.append(chunk({{QStringLiteral("tool_calls"), QJsonArray{call}}}));
    }
    events.append(chunk({}, QStringLiteral("tool_calls")));
    return FakeResponse::eventStream(FakeResponse::sseEvents(events));
}

// The result keeps the order of the names, and an empty list gives no schemas.
QList<SlottedSchema> testSchemas(const QStringList& names)
{
    QList<SlottedSchema> schemas;
    for (const QString& name : names) {
        const QJsonObject function{{QStringLiteral("name"), name},
                                   {QStringLiteral("description"), QStringLiteral("测试工具")},
                                   {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("type"), QStringLiteral("object")}}}};
        schemas.append({ToolSlot::localFiles, QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                                                          {QStringLiteral("function"), function}}});
    }
    return schemas;
}

void CallScenario::SetUp()
{
    // The order matters here: the runtime is built on *workspace, so the workspace must exist
    // first.
    workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
    workspace->setAccess(Access::ask);

    AgentRuntime::Options options;
    // The runtime gets a plain pointer to a fixture member. The header declares user and workspace
    // before runtime, so both outlive it on destruction.
    options.approvals = &user;
    runtime = std::make_unique<AgentRuntime>(*workspace, std::move(options));
    installPhase();
    // canonicalPath returns an empty string for a directory that does not exist, so the home is
    // resolved first and the project folder, created just below, is appended.
    folder = QDir(home.path()).canonicalPath() + QStringLiteral("/project");
    QDir().mkpath(folder);
}

// Replaces the runner's phase. A test that changes hooks after SetUp calls this again, as
// ChromeReleaseTest does.
void CallScenario::installPhase()
{
    runtime->runner().setPhase(std::make_unique<AgentToolCallPhase>(hooks));
}

void CallScenario::TearDown()
{
    // Background commands are stopped while the runtime still exists, since the fixture's members
    // are destroyed only after TearDown.
    async::runBlocking(runtime->backgroundCommands().stopAll(std::nullopt));
}

QUuid CallScenario::addConversation(const QString& title)
{
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = title;
    workspace->modifyHistory([&](History& history) { history.conversations.prepend(chat); });
    return chat.id;
}

// The parameters are taken by value because a coroutine may resume after its caller's references
// have gone. conversationID must name a conversation already in the history: its messages are read
// through the looked-up pointer below.
QCoro::Task<TurnResult> CallScenario::startTurn(QUuid conversationID, QString text, QUuid runID)
{
    Message message;
    message.id = QUuid::createUuid();
    message.fromUser = true;
    message.text = text;
    message.createdAt = Timestamp::now();
    // The user message and the run record go in with one history edit, before the session is
    // opened under the same run id.
    workspace->modifyHistory([&](History& history) {
        for (Conversation& chat : history.conversations) {
            if (chat.id == conversationID)
                chat.messages.append(message);
        }
        ::Run record = ::Run::make(conversationID, text, QStringLiteral("运行中"));
        // The caller's id replaces the one from make, so a test can look up the run afterwards.
        record.id = runID;
        history.runs.prepend(record);
    });
    RunContext context = workspace->sessions().open(conversationID, runID, false, true);

    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    ModelRunRequest request;
    request.choice = ModelChoice{connection, QStringLiteral("test-model")};
    request.key = QStringLiteral("sk-test");
    // Read after the history edit, so the list includes the message just added.
    request.messages = conversation(conversationID)->messages;
    request.conversation = conversationID;
    request.directory = folder;
    // The mode is read for each turn, so setAccess takes effect on the next one started.
    request.mode = workspace->access();
    request.useTools = true;
    request.useBrowser = false;

    TurnResult result;
    // Errors of these two kinds become a failed result instead of leaving the coroutine, so the
    // session is closed after a failure as well.
    try {
        co_await runtime->runner().runModel(std::move(request), context);
    } catch (const UserFacingError& error) {
        result.failed = true;
        result.error = error.message();
    } catch (const std::exception& error) {
        result.failed = true;
        result.error = QString::fromUtf8(error.what());
    }
    workspace->sessions().close(context, !result.failed);
    co_return result;
}

// The run id is handed out before the turn starts, so runOut is set even when the turn fails.
TurnResult CallScenario::runTurn(const QUuid& conversationID, const QString& text, QUuid* runOut)
{
    const QUuid runID = QUuid::createUuid();
    if (runOut)
        *runOut = runID;
    return async::runBlocking(startTurn(conversationID, text, runID));
}

// index counts from 0 and must be below the number of recorded requests.
QJsonArray CallScenario::requestMessages(int index) const
{
    return server.requests().at(index).json().value(QStringLiteral("messages")).toArray();
}

// Keeps the order in which the tool messages stand in the request; a request with none gives an
// empty list.
QList<QPair<QString, QString>> CallScenario::toolMessages(int index) const
{
    QList<QPair<QString, QString>> found;
    for (const QJsonValue& value : requestMessages(index)) {
        const QJsonObject message = value.toObject();
        if (message.value(QStringLiteral("role")).toString() == u"tool")
            found.append({message.value(QStringLiteral("tool_call_id")).toString(),
                          message.value(QStringLiteral("content")).toString()});
    }
    return found;
}

// The pointer leads into the workspace's history, so look it up again after an edit rather than
// keeping it. An unknown id gives nullptr.
const Conversation* CallScenario::conversation(const QUuid& id) const
{
    for (const Conversation& chat : workspace->history().conversations) {
        if (chat.id == id)
            return &chat;
    }
    return nullptr;
}

}  // namespace callscenario
