/*
 * Builds tool definitions and tool calls as JSON and runs a tool-call phase directly on a round,
 * without a model reply in between. SetUp comes first, since it opens the run's context and
 * creates the phase that the round and the calls then use. Results are read back from the
 * fixture's state, which outlives a single round: answers from its model messages, errors as
 * returned text.
 */
#include "PhaseFixture.h"

#include <QJsonDocument>

namespace callscenario {

QJsonObject definition(const QString& name, const QStringList& required)
{
    QJsonObject parameters{{QStringLiteral("type"), QStringLiteral("object")}};
    // With nothing required the key is left out altogether, so such a definition demands no
    // argument.
    if (!required.isEmpty())
        parameters.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return {{QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name},
                                                     {QStringLiteral("description"), QStringLiteral("测试")},
                                                     {QStringLiteral("parameters"), parameters}}}};
}

QJsonObject toolCall(const QString& id, const QString& name, const QJsonObject& arguments)
{
    // Arguments travel as compact JSON text inside the call, not as a nested object: a path of /a
    // becomes the string {"path":"/a"}, and an empty object becomes {}.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"),
             QJsonObject{{QStringLiteral("name"), name},
                         {QStringLiteral("arguments"),
                          QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}}};
}

void PhaseFixture::SetUp()
{
    CallScenario::SetUp();
    workspace->setAccess(Access::full);
    chat = addConversation();
    runID = QUuid::createUuid();
    // The record carries the same id that open gets below, which lets tests look up the steps by
    // runID.
    workspace->modifyHistory([&](History& history) {
        ::Run record = ::Run::make(chat, QStringLiteral("任务"), QStringLiteral("运行中"));
        record.id = runID;
        history.runs.prepend(record);
    });
    context = workspace->sessions().open(chat, runID, false, true);
    request.conversation = chat;
    request.directory = folder;
    request.useTools = true;
    state.toolTurn.directory = folder;
    phase = std::make_unique<AgentToolCallPhase>(hooks);
}

void PhaseFixture::TearDown()
{
    // Closed before the base teardown, while the workspace is still there to close it.
    workspace->sessions().close(context, true);
    CallScenario::TearDown();
}

AgentRound PhaseFixture::round(const QList<QJsonObject>& offered, bool toolsOn, bool browserOn)
{
    AgentRound r{*workspace, context, runtime->dispatcher(), request, state};
    r.plan.mode = RoundMode::agent;
    r.plan.offered = offered;
    r.plan.requestTools = offered;
    r.toolsOn = toolsOn;
    r.browserOn = browserOn;
    return r;
}

QString PhaseFixture::runCalls(AgentRound& r, const QList<QJsonObject>& calls)
{
    QJsonArray array;
    for (const QJsonObject& call : calls)
        array.append(call);
    // An empty result means that the phase finished without throwing; a refused call is no error
    // here, as its answer goes into the messages.
    try {
        async::runBlocking(phase->run(r, QJsonObject{{QStringLiteral("tool_calls"), array}}));
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QList<QPair<QString, QString>> PhaseFixture::toolAnswers(int from) const
{
    QList<QPair<QString, QString>> found;
    // The index counts messages of every role, not tool answers; one past the end gives an empty
    // list.
    for (qsizetype i = from; i < state.modelMessages.size(); ++i) {
        const QJsonObject message = state.modelMessages.at(i).toObject();
        if (message.value(QStringLiteral("role")).toString() == u"tool")
            found.append({message.value(QStringLiteral("tool_call_id")).toString(),
                          message.value(QStringLiteral("content")).toString()});
    }
    return found;
}

}  // namespace callscenario
