/*
 * Builds the fake replies, the fake tool families and the fixture that the agent tests share.
 * SetUp loads a workspace, puts the runtime over it, stores one conversation with its run and
 * opens a session, whose context start() hands to the runner. A test adds messages with say(),
 * takes a request() from them and lets run() pump the event loop until the turn ends. The readers
 * then pick tool names, messages and the system text out of the recorded requests.
 */
#include "AgentScenario.h"

#include "store/WorkspaceEnvironment.h"
#include "tools/ToolCall.h"
#include "tools/ToolHost.h"
#include "support/LoadedWorkspace.h"

namespace agenttest {

// Each piece becomes a chunk of its own, so a test can check that the parts are joined; a chunk
// without content closes the stream with "stop".
FakeResponse answer(const QStringList& pieces)
{
    QList<QByteArray> events;
    for (const QString& piece : pieces)
        events.append(chunk({{"content", piece}}));
    events.append(chunk({}, "stop"));
    return FakeResponse::eventStream(FakeResponse::sseEvents(events));
}

// Any content is streamed ahead of the calls, and all calls travel in one chunk. Ids restart at
// call_0 in each reply, so they are unique only within it.
FakeResponse calls(const QList<QPair<QString, QJsonObject>>& list, const QString& content)
{
    QJsonArray toolCalls;
    for (int i = 0; i < list.size(); ++i) {
        // The chat-completions format carries arguments as JSON text inside a string, not as a
        // nested object.
        const QString arguments = QString::fromUtf8(QJsonDocument(list.at(i).second).toJson(QJsonDocument::Compact));
        toolCalls.append(QJsonObject{{"index", i},
                                     {"id", QStringLiteral("call_%1").arg(i)},
                                     {"type", "function"},
                                     {"function", QJsonObject{{"name", list.at(i).first}, {"arguments", arguments}}}});
    }
    QList<QByteArray> events;
    if (!content.isEmpty())
        events.append(chunk({{"content", content}}));
    events.append(chunk({{"tool_calls", toolCalls}}));
    events.append(chunk({}, "tool_calls"));
    return FakeResponse::eventStream(FakeResponse::sseEvents(events));
}

QPair<QString, QJsonObject> probeCall()
{
    return {QStringLiteral("probe_step"), QJsonObject()};
}

QList<SlottedSchema> ProbeTools::definitions(const ToolListRequest&) const
{
    const QJsonObject function{{"name", "probe_step"},
                               {"description", "测试步骤"},
                               {"parameters", QJsonObject{{"type", "object"}}}};
    return {{ToolSlot::localFiles, QJsonObject{{"type", "function"}, {"function", function}}}};
}

QCoro::Task<QString> ProbeTools::perform(ToolCall&)
{
    // Counted first, so that the first answer reads "第 1 步完成".
    calls += 1;
    co_return QStringLiteral("第 %1 步完成").arg(calls);
}

QList<SlottedSchema> FakeSaves::definitions(const ToolListRequest&) const
{
    return {{ToolSlot::artifactSaves,
             QJsonObject{{"type", "function"},
                         {"function", QJsonObject{{"name", "save_text"}, {"parameters", QJsonObject{{"type", "object"}}}}}}}};
}

QCoro::Task<QString> FakeSaves::perform(ToolCall& call)
{
    // Runs before anything is recorded: when it throws, neither saved nor the step's record
    // changes.
    if (failure)
        failure();
    const QString name = call.arguments().value("filename").toString();
    // Records the name the model proposed, even when writtenName is set; entries look like
    // "cat.html|<content>".
    saved.append(name + u'|' + call.arguments().value("content").toString());
    // The record is changed in a local optional and then handed back; without setRunOperation()
    // the applied state would stay in this function.
    if (std::optional<ChatOperation> operation = call.host.runOperation(call.context)) {
        if (operation->codePreview && !writtenName.isEmpty())
            operation->codePreview->fileName = writtenName;
        operation->state = ChatOperation::State::applied;
        call.host.setRunOperation(call.context, operation);
    }
    co_return QStringLiteral("已保存 ") + m_folder + u'/' + (writtenName.isEmpty() ? name : writtenName);
}

QStringList toolNames(const RecordedRequest& request)
{
    QStringList names;
    // A request without a "tools" field reads as an empty array, so an empty result means that
    // none were offered.
    for (const QJsonValue& tool : request.json().value("tools").toArray())
        names.append(tool.toObject().value("function").toObject().value("name").toString());
    return names;
}

QJsonArray messages(const RecordedRequest& request)
{
    return request.json().value("messages").toArray();
}

QString systemContent(const RecordedRequest& request)
{
    // Relies on the system message coming first. With no messages at all, Qt returns an undefined
    // value and the result is empty.
    return messages(request).at(0).toObject().value("content").toString();
}

QString errorText(const std::exception_ptr& error)
{
    // Rethrowing a null pointer is undefined behaviour, so the case without an error is answered
    // first.
    if (!error)
        return QStringLiteral("(none)");
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(unknown)");
}

void AgentScenario::SetUp()
{
    workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));

    AgentRuntime::Options options;
    // The runtime gets a pointer to the fixture's approvals, which are declared before it and
    // therefore outlive it.
    options.approvals = &approvals;
    runtime = std::make_unique<AgentRuntime>(*workspace, std::move(options));

    Conversation chat;
    chat.id = conversation;
    chat.title = QStringLiteral("测试");
    ::Run run = ::Run::make(conversation, QStringLiteral("任务"), QStringLiteral("运行中"));
    run.id = runID;
    // The conversation and run are stored before the session is opened under their ids.
    workspace->modifyHistory([&](History& history) {
        history.conversations.prepend(chat);
        history.runs.prepend(run);
    });
    // Passes the fixture's stop token, through which a test can cancel the turn.
    context = workspace->sessions().open(conversation, runID, false, true, std::nullopt, stop);
}

void AgentScenario::TearDown()
{
    // Commands still running are stopped while the runtime and the temp home exist.
    async::runBlocking(runtime->backgroundCommands().stopAll(std::nullopt));
}

Message AgentScenario::say(const QString& text)
{
    Message message = Message::make(true, text);
    workspace->modifyHistory([&](History& history) { history.conversation(conversation)->messages.append(message); });
    return message;
}

ModelRunRequest AgentScenario::request(bool useTools)
{
    ModelRunRequest r;
    r.choice.connection.id = QUuid::createUuid();
    r.choice.connection.name = QStringLiteral("local");
    r.choice.connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    r.choice.connection.models = {QStringLiteral("test-model")};
    r.choice.model = QStringLiteral("test-model");
    r.key = QStringLiteral("sk-test");
    // The messages are copied now, so say() has to come before request(); later additions are not
    // in r.
    r.messages = chat().messages;
    r.conversation = conversation;
    r.mode = Access::full;
    r.useTools = useTools;
    return r;
}

ProbeTools& AgentScenario::addProbeTools()
{
    auto family = std::make_unique<ProbeTools>();
    // Moving the unique_ptr leaves the object where it is, so the reference stays valid for as
    // long as the dispatcher keeps the family.
    ProbeTools& tools = *family;
    runtime->dispatcher().add(std::move(family));
    return tools;
}

std::shared_ptr<AgentScenario::Running> AgentScenario::start(ModelRunRequest r)
{
    auto running = std::make_shared<Running>();
    // The lambda captures nothing and takes all it needs as parameters: those are kept in the
    // coroutine frame, while captures would go away with the lambda when start() returns.
    auto body = [](AgentRunner* runner, ModelRunRequest req, RunContext ctx,
                   std::shared_ptr<Running> state) -> QCoro::Task<> {
        try {
            co_await runner->runModel(std::move(req), std::move(ctx));
        } catch (...) {
            state->error = std::current_exception();
        }
        // Set last and on both paths, so whoever sees done can read error.
        state->done = true;
    };
    async::launch(body(&runtime->runner(), std::move(r), context, running));
    return running;
}

std::exception_ptr AgentScenario::run(ModelRunRequest r)
{
    auto running = start(std::move(r));
    // A turn that does not end in time marks the test as failed but still returns, normally with a
    // null error.
    EXPECT_TRUE(pumpUntil([&] { return running->done; }, 60000));
    return running->error;
}

}  // namespace agenttest
