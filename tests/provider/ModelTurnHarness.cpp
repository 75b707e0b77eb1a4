/*
 * Starts a model turn on the event loop and records what comes of it, so that tests can look at
 * the reply, the error and the callbacks' order afterwards. startTurn wires recording callbacks
 * into the turn and lets drive await it in the background; runTurn does the same and then pumps
 * the loop until the end. Both give back one shared record, which drive keeps alive while the turn
 * runs.
 */
#include "ModelTurnHarness.h"

#include "base/Errors.h"

#include <QJsonDocument>
#include <QUuid>

QString RunningTurn::errorMessage() const
{
    if (!error)
        return {};
    try {
        // Rethrowing is how the stored exception's type is found; an exception matched by neither
        // handler leaves this method.
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

APIConnection localConnection(const FakeModelServer& server, std::optional<ConnectionProtocol> protocol)
{
    return localConnection(server.baseUrl(), protocol);
}

APIConnection localConnection(const QString& baseUrl, std::optional<ConnectionProtocol> protocol)
{
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    // The base URL must come without a trailing slash, since "/v1" is appended as it stands.
    connection.baseURL = baseUrl + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    connection.protocolOverride = protocol;
    return connection;
}

ModelTurn simpleTurn(const APIConnection& connection, const QString& model)
{
    ModelTurn turn;
    turn.connection = connection;
    turn.key = QStringLiteral("sk-test");
    turn.model = model;
    turn.messages = QJsonArray{QJsonObject{{"role", "user"}, {"content", "hello"}}};
    return turn;
}

namespace {
QCoro::Task<> drive(QCoro::Task<QJsonObject> task, std::shared_ptr<RunningTurn> state)
{
    try {
        state->reply = co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    // Written after the reply or error, since pumping tests take done as the sign that both can be
    // read.
    state->done = true;
}
}  // namespace

std::shared_ptr<RunningTurn> startTurn(ModelTurn turn, bool plain, TurnCallbacks extra)
{
    auto state = std::make_shared<RunningTurn>();
    // The callbacks hold the record weakly, so they do not prolong its life and do nothing once it
    // is gone.
    std::weak_ptr<RunningTurn> weak = state;
    TurnCallbacks callbacks = extra;
    // A plain turn gets no text recorder here; onProgress and onGatewayRetry replace those in
    // extra, while its other callbacks stay.
    if (!plain)
        callbacks.onText = [weak](const QString& text) {
            if (auto s = weak.lock()) {
                s->texts.append(text);
                s->order.append(QStringLiteral("text ") + text);
            }
        };
    callbacks.onProgress = [weak](const ReplyProgress& progress) {
        auto s = weak.lock();
        if (!s)
            return;
        if (const auto* reasoning = progress.as<ReplyProgress::Reasoning>())
            s->reasoning.append(reasoning->text);
        else if (const auto* narration = progress.as<ReplyProgress::Narration>())
            s->narration.append(narration->text);
        else if (const auto* call = progress.as<ReplyProgress::PreparingCall>()) {
            s->preparingCalls.append(call->id + QLatin1Char(' ') + call->name);
            s->order.append(QStringLiteral("call ") + call->name);
        }
    };
    callbacks.onGatewayRetry = [weak](int code, int retry) {
        if (auto s = weak.lock())
            s->retries.append({code, retry});
    };
    drive(ModelAPI::complete(turn, callbacks, state->token), state);
    return state;
}

std::shared_ptr<RunningTurn> runTurn(ModelTurn turn, bool plain, TurnCallbacks extra)
{
    auto state = startTurn(std::move(turn), plain, std::move(extra));
    // The result is not checked, so if the wait gives up, the record comes back with done still
    // false.
    pumpUntil([&] { return state->done; });
    return state;
}

QByteArray chatChunk(const QJsonObject& delta, const QJsonValue& finish)
{
    QJsonObject choice{{"index", 0}, {"delta", delta}};
    // The header's default is a null value, not an undefined one, so chunks without a finish
    // argument carry "finish_reason": null.
    if (!finish.isUndefined())
        choice.insert("finish_reason", finish);
    return QJsonDocument(QJsonObject{{"model", "served-model"}, {"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}
