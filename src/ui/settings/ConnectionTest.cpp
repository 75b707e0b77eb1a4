/*
 * Tests a connection by sending one real model turn and turning the outcome into a status text.
 * run wraps attempt: attempt picks the key and the model, sends the message with its single tool
 * and judges the reply, while run converts errors to text and lets cancellation through as an
 * exception.
 */
#include "ui/settings/ConnectionTest.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/Connections.h"
#include "provider/ModelAPI.h"

namespace connectiontest {

QJsonArray messages()
{
    return QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                  {QStringLiteral("content"), QStringLiteral("Call check_connection now.")}}};
}

QJsonArray tools()
{
    const QJsonObject parameters{{QStringLiteral("type"), QStringLiteral("object")},
                                 {QStringLiteral("properties"), QJsonObject()}};
    const QJsonObject function{{QStringLiteral("name"), QStringLiteral("check_connection")},
                               {QStringLiteral("description"), QStringLiteral("Check connectivity.")},
                               {QStringLiteral("parameters"), parameters}};
    return QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("function")}, {QStringLiteral("function"), function}}};
}

// A reply without the field, or with something other than an array there, counts as not having
// called the tool.
bool calledTool(const QJsonObject& reply)
{
    const QJsonValue calls = reply.value(QStringLiteral("tool_calls"));
    if (!calls.isArray())
        return false;
    for (const QJsonValue& call : calls.toArray()) {
        const QJsonValue function = call.toObject().value(QStringLiteral("function"));
        if (function.isObject() && function.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("check_connection")
            && function.toObject().value(QStringLiteral("name")).isString())
            return true;
    }
    return false;
}

namespace {

// The input is taken by value, so it lives in the coroutine's frame whatever happens to the
// caller's copy. The connections pointer is used just for a stored key.
QCoro::Task<QString> attempt(Input input, Connections* connections, CancellationToken token)
{
    QString key;
    if (input.usesStoredKey)
        key = co_await connections->keyForRequest(input.connection);
    else
        key = text::trimmed(input.typedKey);
    QString model;
    // The model comes from the connection as it was opened, while the turn goes to the draft's
    // configuration. The gateway is asked for its list when no model is enabled.
    const QStringList enabled = input.connection.enabledModels();
    if (!enabled.isEmpty()) {
        model = enabled.first();
    } else {
        const QStringList listed = co_await ModelAPI::models(input.configuration, key, token);
        // This error is caught in run and shown as the status.
        if (listed.isEmpty())
            throw WorkspaceError(noModel);
        model = listed.first();
    }
    ModelTurn turn;
    turn.connection = input.configuration;
    turn.key = key;
    turn.model = model;
    turn.messages = messages();
    turn.tools = tools();
    const QJsonObject reply = co_await ModelAPI::complete(turn, TurnCallbacks{}, token);
    co_return calledTool(reply) ? passed : answeredWithoutTool;
}

}  // namespace

QCoro::Task<QString> run(Input input, Connections* connections, CancellationToken token)
{
    QString status;
    try {
        status = co_await attempt(std::move(input), connections, token);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        status = async::describe(std::current_exception());
    }
    // A result or error that arrives after cancellation is dropped, so the caller does not show an
    // outdated status.
    if (token.isCancelled())
        throw Cancelled();
    co_return status;
}

}  // namespace connectiontest
