/*
 * Runs one model turn against a Responses-style endpoint from history kept in the chat message
 * format. body converts messages and tools into input items and flat tool entries; complete
 * compacts that body, sends it through ModelGatewayRecovery and reads either an event stream or
 * one JSON document into a reply object. Malformed history or tools throw invalidResponse before
 * anything is sent. Once a transfer is open, success and failure both pass the point where it is
 * cancelled.
 */
#include "provider/NativeReasoningResponses.h"

#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "provider/HttpTransfer.h"
#include "provider/ModelAPI.h"
#include "provider/ModelGatewayRecovery.h"
#include "provider/ReasoningPreferenceRejection.h"
#include "provider/RequestBody.h"

#include <QJsonDocument>

namespace {

// A single part of an unknown kind rejects the whole message, so no content is dropped without
// notice. The image address moves from a nested object to a plain string.
QJsonValue convertedParts(const QJsonArray& parts)
{
    QJsonArray out;
    for (const QJsonValue& value : parts) {
        if (!value.isObject())
            throw ConnectionError::invalidResponse();
        const QJsonObject part = value.toObject();
        const QString type = part.value(QStringLiteral("type")).toString();
        if (type == QStringLiteral("text") && part.value(QStringLiteral("text")).isString()) {
            out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")}, {QStringLiteral("text"), part.value(QStringLiteral("text"))}});
        } else if (type == QStringLiteral("image_url") && part.value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")).isString()) {
            const QJsonObject image = part.value(QStringLiteral("image_url")).toObject();
            const QJsonValue detail = image.value(QStringLiteral("detail"));
            out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_image")},
                                   {QStringLiteral("image_url"), image.value(QStringLiteral("url"))},
                                   {QStringLiteral("detail"), detail.isString() ? detail.toString() : QStringLiteral("auto")}});
        } else {
            throw ConnectionError::invalidResponse();
        }
    }
    return out;
}

QString requireText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw ConnectionError::invalidResponse();
    return value.toString();
}

}  // namespace

// One message can give several items: an assistant message with text and two tool calls becomes a
// message item followed by two function_call items. A tool message becomes a single
// function_call_output, tied to its call by call_id.
QJsonArray NativeReasoningResponses::inputItems(const QJsonObject& message)
{
    const QString role = requireText(message, QStringLiteral("role"));
    const QJsonValue native = message.value(QStringLiteral("nativeResponseOutput"));
    // Output kept from an earlier reply is replayed almost as it stands, which preserves items the
    // chat fields cannot express, such as encrypted reasoning. One entry that is not an object
    // disqualifies the whole array, and the message is converted from its chat fields instead.
    if (role == QStringLiteral("assistant") && native.isArray()) {
        bool objects = true;
        for (const QJsonValue& item : native.toArray())
            objects = objects && item.isObject();
        if (objects) {
            QJsonArray items;
            for (const QJsonValue& item : native.toArray()) {
                QJsonObject object = item.toObject();
                object.remove(QStringLiteral("created_by"));
                items.append(object);
            }
            return items;
        }
    }
    if (role == QStringLiteral("tool"))
        return QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("function_call_output")},
                                      {QStringLiteral("call_id"), requireText(message, QStringLiteral("tool_call_id"))},
                                      {QStringLiteral("output"), requireText(message, QStringLiteral("content"))}}};
    QJsonArray items;
    const QJsonValue content = message.value(QStringLiteral("content"));
    // Content that is neither a string nor an array, such as null beside tool calls, adds no
    // message item and is not an error.
    if (content.isString())
        items.append(QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}});
    else if (content.isArray())
        items.append(QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), convertedParts(content.toArray())}});
    const QJsonValue calls = message.value(QStringLiteral("tool_calls"));
    if (calls.isArray()) {
        for (const QJsonValue& value : calls.toArray()) {
            const QJsonObject call = value.toObject();
            const QJsonValue function = call.value(QStringLiteral("function"));
            // toObject gives an empty object for other types, so the types of the original values
            // are checked here.
            if (!value.isObject() || !function.isObject())
                throw ConnectionError::invalidResponse();
            const QJsonObject fn = function.toObject();
            items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("function_call")},
                                     {QStringLiteral("call_id"), requireText(call, QStringLiteral("id"))},
                                     {QStringLiteral("name"), requireText(fn, QStringLiteral("name"))},
                                     {QStringLiteral("arguments"), requireText(fn, QStringLiteral("arguments"))}});
        }
    }
    return items;
}

// Lifts the nested function object to the top level: a chat tool whose function is named read_file
// becomes an entry with type function, name read_file and strict false. Its other fields, such as
// the parameters, move along unchanged.
QJsonObject NativeReasoningResponses::tool(const QJsonValue& chatTool)
{
    const QJsonObject object = chatTool.toObject();
    const QJsonValue function = object.value(QStringLiteral("function"));
    if (!chatTool.isObject() || object.value(QStringLiteral("type")) != QStringLiteral("function") || !function.isObject() ||
        !function.toObject().value(QStringLiteral("name")).isString())
        throw ConnectionError::invalidResponse();
    QJsonObject out = function.toObject();
    out.insert(QStringLiteral("type"), QStringLiteral("function"));
    // A strict value of the tool's own is kept; otherwise false is sent explicitly instead of
    // leaving the choice to the server's default.
    if (!out.contains(QStringLiteral("strict")))
        out.insert(QStringLiteral("strict"), false);
    return out;
}

// Reads back from the request fields what was asked for, so that a refusal or a reply can be
// judged against it. An effort string unknown to fromRaw counts as maximum; without a string the
// default effort stays.
ReasoningPreferences NativeReasoningResponses::requestedPreferences(const QJsonObject& fields)
{
    ReasoningPreferences preferences;
    const QJsonValue effort = fields.value(QStringLiteral("reasoning_effort"));
    if (effort.isString())
        preferences.effort = reasoningeffort::fromRaw(effort.toString()).value_or(ReasoningEffort::maximum);
    preferences.fastMode = fields.value(QStringLiteral("service_tier")) == QStringLiteral("priority");
    return preferences;
}

QJsonObject NativeReasoningResponses::body(const QString& model, const QJsonArray& messages, const QJsonArray& tools,
                                           const QJsonObject& fields, bool stream)
{
    QJsonArray convertedTools;
    for (const QJsonValue& t : tools)
        convertedTools.append(tool(t));
    QJsonArray input;
    for (const QJsonValue& message : messages) {
        if (!message.isObject())
            throw ConnectionError::invalidResponse();
        for (const QJsonValue& item : inputItems(message.toObject()))
            input.append(item);
    }
    // With store false the server is asked to keep nothing, so the encrypted reasoning is
    // requested along with the reply; inputItems can then send it back in a later turn.
    QJsonObject out{{QStringLiteral("model"), model},
                    {QStringLiteral("input"), input},
                    {QStringLiteral("tools"), convertedTools},
                    {QStringLiteral("store"), false},
                    {QStringLiteral("include"), QJsonArray{QStringLiteral("reasoning.encrypted_content")}},
                    {QStringLiteral("stream"), stream}};
    const QJsonValue effort = fields.value(QStringLiteral("reasoning_effort"));
    if (effort.isString())
        out.insert(QStringLiteral("reasoning"), QJsonObject{{QStringLiteral("effort"), effort}, {QStringLiteral("summary"), QStringLiteral("auto")}});
    // Copied whatever its type, whereas the effort above is sent only when it is a string.
    if (fields.contains(QStringLiteral("service_tier")))
        out.insert(QStringLiteral("service_tier"), fields.value(QStringLiteral("service_tier")));
    return out;
}

// A recovery passed in must outlive the coroutine, as only its pointer is held across the awaits.
// It also carries over the retries already used in the turn.
QCoro::Task<QJsonObject> NativeReasoningResponses::complete(QNetworkRequest request, ModelSession session, ModelGatewayRecovery* recovery,
                                                            QString model, QJsonArray messages, QJsonArray tools, QJsonObject fields,
                                                            TurnCallbacks callbacks, CancellationToken token)
{
    // The presence of onText decides whether a stream is requested. How the reply is read depends
    // on the answer itself, so a JSON document sent in place of a stream is still accepted.
    const bool streamed = bool(callbacks.onText);
    const QByteArray payload = co_await requestbody::compact(body(model, messages, tools, fields, streamed));
    const ReasoningPreferences preferences = requestedPreferences(fields);
    request.setRawHeader("Accept", streamed ? "text/event-stream, application/json" : "application/json");
    // Compacting may suspend, so a turn cancelled meanwhile stops before the request leaves.
    token.throwIfCancelled();
    // Lives in the coroutine frame, so the pointer to it stays valid across the awaits. Its empty
    // onRetry means that retries made here go unreported.
    std::optional<ModelGatewayRecovery> own;
    if (!recovery) {
        own.emplace(nullptr, callbacks.waitForResume);
        recovery = &*own;
    }
    std::shared_ptr<HttpTransfer> transfer = co_await recovery->send(session, request, "POST", payload, token);

    // A failure is held here instead of leaving at once, so that the transfer is cancelled before
    // it is thrown on.
    std::exception_ptr failure;
    std::optional<QJsonObject> reply;
    try {
        const int status = transfer->status();
        if (status == 0)
            throw ConnectionError::invalidResponse();
        // Transient gateway statuses do not get this far, as send either retries or throws them.
        if (status < 200 || status > 299) {
            const QByteArray errorBody = co_await transfer->readUpTo(ModelAPI::maxErrorBodyBytes);
            // The specific readings of the error body come first, as the general refusal below
            // would fit any of these answers and hide the clearer message.
            if (auto vision = ModelAPI::visionRejection(errorBody, status))
                throw WorkspaceError(*vision);
            if (auto refusal = preferences.rejection(errorBody, status))
                throw *refusal;
            throw ConnectionError::refused(status, transfer->header("Retry-After"), ConnectionError::bodyMessage(errorBody));
        }
        if (co_await transfer->isEventStream()) {
            reply = co_await stream(transfer, preferences, callbacks, token);
        } else {
            QByteArray whole;
            for (;;) {
                auto chunk = co_await transfer->read();
                if (!chunk)
                    break;
                // Checked before appending, so whole never grows past maxReplyBytes; a reply of
                // exactly that size is accepted.
                if (whole.size() + chunk->size() > ModelAPI::maxReplyBytes)
                    throw WorkspaceError(QStringLiteral("模型回复过大。"));
                whole += *chunk;
            }
            token.throwIfCancelled();
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(whole, &parseError);
            if (parseError.error != QJsonParseError::NoError || !document.isObject())
                throw ConnectionError::invalidResponse();
            reply = message(document.object(), preferences);
            // The pause gate is awaited before anything is reported, so a paused turn shows no
            // output from this reply until it resumes.
            if (callbacks.waitForResume)
                co_await callbacks.waitForResume();
            if (reply->value(QStringLiteral("reasoning_content")).isString())
                callbacks.progress(ReplyProgress::reasoning(reply->value(QStringLiteral("reasoning_content")).toString()));
            const QJsonValue content = reply->value(QStringLiteral("content"));
            // A whole document delivers its text in one onText call, after the reasoning; empty
            // text is not reported.
            if (content.isString() && !content.toString().isEmpty() && callbacks.onText)
                callbacks.onText(content.toString());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    transfer->cancel();
    if (failure) {
        // Cancelling can itself make a read fail, so the token is checked before the held error is
        // thrown and a cancelled turn ends as cancelled.
        token.throwIfCancelled();
        std::rethrow_exception(failure);
    }
    co_return *reply;
}
