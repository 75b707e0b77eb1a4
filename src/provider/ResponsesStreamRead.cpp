/*
 * Turns the payloads of one Responses event stream into live progress and, at response.completed,
 * into the finished reply. An output_item.added event files its item under its id as a tool draft,
 * an answer or a narration, and later deltas reach that entry through their item_id. Answer,
 * narration and reasoning go out as the whole text so far, spaced by 40 or 45 ms, so text held
 * back waits for a later event or for exitFlush(). A failed or cut-off stream leaves consume() as
 * an exception.
 */
#include "provider/ResponsesStreamRead.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/ConnectionError.h"
#include "provider/ModelEventStream.h"
#include "provider/NativeReasoningResponses.h"
#include "provider/ReasoningPreferenceRejection.h"

#include <QJsonDocument>

qint64 ResponsesStreamRead::now()
{
    return Clock::current().monotonicMs();
}

// flush is false while arguments are still arriving and true once they are final or the stream is
// over.
void ResponsesStreamRead::publishDraft(const Draft& draft, bool flush)
{
    progress.publish(draft.draft, draft.callId, flush, callbacks.onProgress);
}

// Builds a fresh draft, so complete arguments replace the pieces gathered before them. After the
// deltas {"a" and :1} a final {"a":1} is held once, not appended a second time.
std::shared_ptr<StreamingToolDraft> ResponsesStreamRead::makeDraft(const QString& name, const QString& arguments)
{
    auto draft = std::make_shared<StreamingToolDraft>(name);
    draft->append(arguments);
    return draft;
}

// Sends the item's whole text and records its UTF-8 size, which exitFlush() compares to see
// whether anything was added since. The publish time is shared by the narration items, not kept
// for each.
void ResponsesStreamRead::publishNarration(const QString& id)
{
    const QString& text = commentary.value(id);
    callbacks.progress(ReplyProgress::narration(text));
    publishedNarration.insert(id, text::utf8Size(text));
    narrationPublishedAt = now();
}

// Runs before the delta is appended, so a throw leaves the texts as they were. Reasoning,
// argument, answer and narration deltas add to the same sum; arguments that arrive whole in a
// "done" event do not.
void ResponsesStreamRead::keep(qsizetype length)
{
    keptLength += length;
    ModelEventStream::checkKept(keptLength);
}

// Gives the reply for response.completed and nullopt for other events that do not fail, including
// types it does not know. An event that lacks the fields its type needs is passed over, but broken
// JSON, or JSON that is not an object, ends the read.
std::optional<QJsonObject> ResponsesStreamRead::consume(const QString& payload)
{
    // The caller stops once a reply is returned, so an end mark seen here means the stream closed
    // without response.completed.
    if (text::trimmed(payload) == QStringLiteral("[DONE]"))
        throw ConnectionError::interruptedStream();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw WorkspaceError(QStringLiteral("模型返回了无效的流式数据。"));
    if (!document.isObject())
        throw ConnectionError::invalidResponse();
    const QJsonObject event = document.object();
    // The model inside "response" wins over one at the top level, and a later event replaces the
    // name from an earlier one.
    const QJsonValue responseModel = event.value(QStringLiteral("response")).toObject().value(QStringLiteral("model"));
    if (responseModel.isString())
        returnedModel = responseModel.toString();
    else if (event.value(QStringLiteral("model")).isString())
        returnedModel = event.value(QStringLiteral("model")).toString();
    const QJsonValue typeValue = event.value(QStringLiteral("type"));
    const QJsonValue itemValue = event.value(QStringLiteral("item"));
    // Noted before the type check, so an event without a string type still counts through its
    // item. The flag is separate from the text because a reasoning item may come without any
    // reasoning deltas; the reply then still gets "had_reasoning".
    if ((itemValue.isObject() && itemValue.toObject().value(QStringLiteral("type")) == QStringLiteral("reasoning")) ||
        (typeValue.isString() && typeValue.toString().startsWith(QStringLiteral("response.reasoning"))))
        reasoningSeen = true;
    if (!typeValue.isString())
        return std::nullopt;
    const QString type = typeValue.toString();
    const QJsonObject item = itemValue.toObject();
    const QJsonValue itemId = item.value(QStringLiteral("id"));
    const QJsonValue eventItemId = event.value(QStringLiteral("item_id"));

    if (type == QStringLiteral("response.reasoning_summary_text.delta") || type == QStringLiteral("response.reasoning_text.delta")) {
        const QString delta = event.value(QStringLiteral("delta")).toString();
        keep(delta.size());
        reasoningText += delta;
        const qint64 t = now();
        // The first delta goes out at once. After a publish at 100 ms a delta at 130 is only
        // stored, and one at 150 sends both.
        if ((!reasoningPublishedAt || t - *reasoningPublishedAt >= 45) && reasoningText != publishedReasoning) {
            reasoningPublishedAt = t;
            publishedReasoning = reasoningText;
            callbacks.progress(ReplyProgress::reasoning(reasoningText));
        }
    } else if (type == QStringLiteral("response.output_item.added")) {
        // Without an id no later event could find the item.
        if (!itemValue.isObject() || !itemId.isString())
            return std::nullopt;
        const QString itemType = item.value(QStringLiteral("type")).toString();
        if (itemType == QStringLiteral("function_call") && item.value(QStringLiteral("name")).isString() &&
            item.value(QStringLiteral("call_id")).isString()) {
            Draft draft{item.value(QStringLiteral("call_id")).toString(),
                        makeDraft(item.value(QStringLiteral("name")).toString(), item.value(QStringLiteral("arguments")).toString())};
            drafts.insert(itemId.toString(), draft);
            publishDraft(draft, false);
        } else if (itemType == QStringLiteral("message") && item.value(QStringLiteral("role")) == QStringLiteral("assistant")) {
            // The same items as the finished reply's answer: an ordinary
            // stream sends its answer without a phase, and only an explicit
            // "commentary" is narration.
            const QJsonValue phase = item.value(QStringLiteral("phase"));
            // A phase that is some other string puts the item in neither group: its deltas are
            // counted by keep() but not shown live.
            if (!phase.isString() || phase == QStringLiteral("final_answer"))
                finalAnswerItems.insert(itemId.toString());
            else if (phase == QStringLiteral("commentary"))
                commentary.insert(itemId.toString(), QString());
        }
    } else if (type == QStringLiteral("response.function_call_arguments.delta")) {
        // The contains() check comes first because operator[] would insert an entry whose draft
        // pointer is null, and append() would then go through it.
        if (eventItemId.isString() && drafts.contains(eventItemId.toString()) && event.value(QStringLiteral("delta")).isString()) {
            Draft& draft = drafts[eventItemId.toString()];
            const QString delta = event.value(QStringLiteral("delta")).toString();
            keep(delta.size());
            draft.draft->append(delta);
            publishDraft(draft, false);
        }
    } else if (type == QStringLiteral("response.function_call_arguments.done")) {
        if (eventItemId.isString() && drafts.contains(eventItemId.toString()) && event.value(QStringLiteral("arguments")).isString()) {
            Draft& draft = drafts[eventItemId.toString()];
            // The finished arguments take the place of the joined deltas, so a delta that was
            // missed leaves no gap.
            draft.draft = makeDraft(draft.draft->name(), event.value(QStringLiteral("arguments")).toString());
            publishDraft(draft, true);
        }
    } else if (type == QStringLiteral("response.output_text.delta") || type == QStringLiteral("response.refusal.delta")) {
        if (!eventItemId.isString() || !event.value(QStringLiteral("delta")).isString())
            return std::nullopt;
        const QString id = eventItemId.toString();
        const QString delta = event.value(QStringLiteral("delta")).toString();
        keep(delta.size());
        if (commentary.contains(id)) {
            // The first piece of each narration skips the wait. If one item published at 1000 ms,
            // another item's first delta at 1010 still shows at once, while its next one waits
            // until 1040 or later when that first piece went out at 1000.
            const bool wasEmpty = commentary.value(id).isEmpty();
            commentary[id] += delta;
            if (wasEmpty || !narrationPublishedAt || now() - *narrationPublishedAt >= 40)
                publishNarration(id);
        } else if (finalAnswerItems.contains(id)) {
            answerText += delta;
            const qint64 t = now();
            // Only the time since the last answer update counts here; narration and reasoning keep
            // their own clocks.
            if (!answerPublishedAt || t - *answerPublishedAt >= 40) {
                if (callbacks.onText)
                    callbacks.onText(answerText);
                publishedAnswer = answerText;
                answerPublishedAt = t;
            }
        }
    } else if (type == QStringLiteral("response.output_item.done")) {
        if (!itemValue.isObject() || !itemId.isString())
            return std::nullopt;
        const QString id = itemId.toString();
        if (item.value(QStringLiteral("type")) == QStringLiteral("function_call") && item.value(QStringLiteral("name")).isString() &&
            item.value(QStringLiteral("call_id")).isString() && item.value(QStringLiteral("arguments")).isString()) {
            // Here operator[] may create the entry, for a call whose "added" event was not seen.
            // Both fields are set before the draft is used, so the null pointer of a new entry is
            // never followed.
            Draft& draft = drafts[id];
            draft.callId = item.value(QStringLiteral("call_id")).toString();
            draft.draft = makeDraft(item.value(QStringLiteral("name")).toString(), item.value(QStringLiteral("arguments")).toString());
            publishDraft(draft, true);
        } else if (commentary.contains(id)) {
            // Taking the item out keeps exitFlush() from sending it again. The full text goes out
            // regardless of the 40 ms wait.
            const QString text = commentary.take(id);
            if (!text.isEmpty())
                callbacks.progress(ReplyProgress::narration(text));
        }
    } else if (type == QStringLiteral("response.completed")) {
        const QJsonValue response = event.value(QStringLiteral("response"));
        if (!response.isObject())
            throw ConnectionError::invalidResponse();
        QJsonObject reply = NativeReasoningResponses::message(response.toObject(), preferences);
        // The name gathered from the stream only fills a gap; one the reply already carries stays.
        if (!reply.contains(QStringLiteral("returned_model")) && returnedModel)
            reply.insert(QStringLiteral("returned_model"), *returnedModel);
        // The reply's own reasoning wins over the streamed text and is copied back, so exitFlush()
        // publishes it if it differs from what was last shown. Otherwise the streamed text
        // completes the reply.
        if (reply.value(QStringLiteral("reasoning_content")).isString())
            reasoningText = reply.value(QStringLiteral("reasoning_content")).toString();
        else if (!reasoningText.isEmpty())
            reply.insert(QStringLiteral("reasoning_content"), reasoningText);
        if (reasoningSeen)
            reply.insert(QStringLiteral("had_reasoning"), true);
        // Set only after the reply is built: if an exception leaves before this point, exitFlush()
        // still shows the answer and narration received so far.
        completed = true;
        const QJsonValue content = reply.value(QStringLiteral("content"));
        // Delivers the end of an answer that the 40 ms wait held back, or the whole answer if no
        // delta showed it.
        if (content.isString() && content.toString() != publishedAnswer && callbacks.onText)
            callbacks.onText(content.toString());
        return reply;
    } else if (type == QStringLiteral("response.incomplete")) {
        const QJsonValue response = event.value(QStringLiteral("response"));
        if (response.isObject()) {
            // Asked first, so that a refusal of the reasoning or speed choice reaches the caller
            // as its own type and not as the general failure below.
            if (auto refusal = preferences.rejection(response.toObject(), std::nullopt))
                throw *refusal;
            if (response.toObject().value(QStringLiteral("incomplete_details")).toObject().value(QStringLiteral("reason")) ==
                QStringLiteral("max_output_tokens"))
                throw ConnectionError::outputLengthLimit();
        }
        throw WorkspaceError(QStringLiteral("模型未能完成回复，请重试。"));
    } else if (type == QStringLiteral("response.failed") || type == QStringLiteral("error")) {
        const QJsonValue response = event.value(QStringLiteral("response"));
        // An event without a response object is wrapped to look like one:
        // {"type":"error","message":"busy"} is judged as {"error":{...}}, and its message is then
        // found at the same place as that of a failed response.
        const QJsonObject judged = response.isObject() ? response.toObject() : QJsonObject{{QStringLiteral("error"), event}};
        if (auto refusal = preferences.rejection(judged, std::nullopt))
            throw *refusal;
        const QJsonValue error = judged.value(QStringLiteral("error"));
        // The error may be an object with a message or a bare string; anything else gives an empty
        // text.
        const QJsonValue said = error.isObject() ? error.toObject().value(QStringLiteral("message")) : error;
        throw WorkspaceError(QStringLiteral("模型未能完成回复，请重试。")
                             + ConnectionError::serviceSaid(said.isString() ? said.toString() : QString()));
    }
    return std::nullopt;
}

// Publishes what the time limits held back, so the last state shown matches what was received even
// when the stream broke off.
void ResponsesStreamRead::exitFlush()
{
    // After a completed reply consume() has already delivered the final answer, so only drafts and
    // reasoning are left to send.
    if (!completed) {
        if (answerText != publishedAnswer && callbacks.onText)
            callbacks.onText(answerText);
        for (auto it = commentary.cbegin(); it != commentary.cend(); ++it) {
            if (it.value().isEmpty())
                continue;
            // Deltas only append to a narration, so an equal size is taken to mean that the last
            // publish already showed this text.
            auto published = publishedNarration.constFind(it.key());
            if (published == publishedNarration.cend() || *published != text::utf8Size(it.value()))
                callbacks.progress(ReplyProgress::narration(it.value()));
        }
    }
    for (const Draft& draft : std::as_const(drafts))
        if (!draft.callId.isEmpty())
            publishDraft(draft, true);
    // Also covers the reasoning that response.completed put in place of the streamed text.
    if (reasoningText != publishedReasoning)
        callbacks.progress(ReplyProgress::reasoning(reasoningText));
}
