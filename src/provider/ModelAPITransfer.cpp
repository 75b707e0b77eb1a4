/*
 * Sends a model request and turns the HTTP answer into a decoded object or a typed error. For an
 * event stream, each payload goes to a StreamRead, which gathers the message and reports
 * reasoning, text and tool progress at a limited rate; a final flush delivers what the rate limit
 * held back. The non-streaming path reads the whole body in one go and maps unfamiliar failures to
 * NetworkError. Both paths look for a specific cause in an error body before they fall back to a
 * plain rejection by status.
 */
#include "provider/ModelAPI.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/ChatCompletionStream.h"
#include "provider/ConnectionError.h"
#include "provider/HttpTransfer.h"
#include "trace/InlineThinkParser.h"
#include "provider/ModelEventStream.h"
#include "provider/ModelGatewayRecovery.h"
#include "provider/NetworkError.h"
#include "provider/ReasoningPreferenceRejection.h"

#include <QJsonDocument>

namespace {

// Statuses outside this list, such as 401, 429 or 500, make streamed reject on the number alone,
// with the body left unread.
bool readsErrorBody(int status)
{
    switch (status) {
    case 400: case 403: case 406: case 415: case 422: case 501: return true;
    default: return false;
    }
}

// Vision refusal, then a refused reasoning setting; otherwise nothing.
void judgeErrorBody(const QByteArray& body, int status, const ReasoningPreferences& preferences)
{
    // Both checks throw, so a vision match hides any reasoning refusal in the same body. A normal
    // return means neither matched, and the caller must still raise its own error.
    if (auto vision = ModelAPI::visionRejection(body, status))
        throw WorkspaceError(*vision);
    if (auto refusal = preferences.rejection(body, status))
        throw *refusal;
}

// The whole body, failing with "模型回复过大。" past the cap.
QCoro::Task<QByteArray> readWholeBody(std::shared_ptr<HttpTransfer> transfer, qint64 cap)
{
    QByteArray body;
    for (;;) {
        auto chunk = co_await transfer->read();
        if (!chunk)
            break;
        // Checked before appending, so the buffer never grows past the cap. With a cap of 10 and 6
        // bytes held, a chunk of 4 is accepted and a chunk of 5 cancels the transfer and throws.
        if (body.size() + chunk->size() > cap) {
            transfer->cancel();
            throw WorkspaceError(QStringLiteral("模型回复过大。"));
        }
        body += *chunk;
    }
    co_return body;
}

// An empty body, malformed JSON and valid JSON that is not an object, such as an array, all end as
// the same invalid-response error.
QJsonObject decodeObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ConnectionError::invalidResponse();
    return document.object();
}

// The live state of one streamed chat-completions read.
struct StreamRead {
    ChatCompletionStream stream;
    // Held by reference, so the callbacks must outlive this object. streamed meets this by keeping
    // them as a by-value parameter in its own coroutine frame.
    const TurnCallbacks& callbacks;
    std::optional<qint64> lastReasoningReport;
    // This and emittedTextLength are the UTF-8 sizes last handed to the callbacks. flush compares
    // against them to find out whether anything is still unreported.
    qsizetype reportedReasoningLength = 0;
    qsizetype emittedTextLength = 0;
    std::optional<qint64> lastTextEmission;
    std::optional<bool> opensWithThink;
    bool toolCallsSeen = false;

    StreamRead(const ReasoningPreferences& preferences, const TurnCallbacks& cb) : stream(preferences), callbacks(cb) {}

    // An empty result asks for the next payload; a returned object ends the read, and so does an
    // exception.
    std::optional<QJsonObject> consume(const QString& payload)
    {
        // The search spares a trimmed copy of every payload.
        if (payload.contains(QLatin1StringView("[DONE]")) && text::trimmed(payload) == QStringLiteral("[DONE]"))
            return stream.message();
        stream.consume(payload, callbacks.onProgress);
        if (stream.deltaHadToolCalls())
            toolCallsSeen = true;
        const qint64 now = Clock::current().monotonicMs();
        // The first reasoning delta is reported at once, later ones at most every 50 ms. After a
        // report at 1000, a delta at 1030 is skipped and one at 1050 goes out with the full
        // reasoning so far, so a skipped report loses nothing.
        if (stream.receivedReasoningDelta() && stream.reasoning() && (!lastReasoningReport || now - *lastReasoningReport >= 50)) {
            callbacks.progress(ReplyProgress::reasoning(*stream.reasoning()));
            lastReasoningReport = now;
            reportedReasoningLength = text::utf8Size(*stream.reasoning());
        }
        // Measured only once the 40 ms gate is open: the text grows with every event.
        if (!lastTextEmission || now - *lastTextEmission >= 40) {
            const qsizetype length = text::utf8Size(stream.text());
            // The time stamp moves only when text is really emitted. After a stretch without new
            // text the gate is therefore open, and the next text goes out without delay.
            if (length != emittedTextLength) {
                emittedTextLength = length;
                lastTextEmission = now;
                decideThinkOpening();
                if (callbacks.onText)
                    callbacks.onText(stream.text());
            }
        }
        // A finish reason completes the message without waiting for the [DONE] marker.
        if (stream.finishReason() && !stream.finishReason()->isEmpty()) {
            try {
                return stream.message();
            } catch (const ConnectionError& error) {
                // Running out of output length gets its own error only when nothing but thinking
                // was produced. Once a tool call or a real answer has begun, the original error
                // goes on unchanged.
                if (error.kind() == ConnectionError::Kind::outputLengthLimit && !toolCallsSeen &&
                    ModelAPI::onlyThinking(stream.text(), stream.reasoning()))
                    throw ThinkingLengthLimit();
                throw;
            }
        }
        return std::nullopt;
    }

    void decideThinkOpening()
    {
        // The verdict is made once and then kept. Leading white space is skipped, and text that is
        // still blank leaves it undecided: "\n<think>plan" gives true, "Hello" gives false.
        if (opensWithThink)
            return;
        const QString& text = stream.text();
        qsizetype start = 0;
        while (start < text.size() && text.at(start).isSpace())
            ++start;
        if (start < text.size())
            opensWithThink = QStringView(text).mid(start).startsWith(QStringLiteral("<think>"));
    }

    // The last state of text, reasoning and tool drafts.
    void flush()
    {
        // Sizes are compared rather than times, so a callback runs here only if the rate limit
        // held back the latest state.
        if (stream.reasoning() && text::utf8Size(*stream.reasoning()) != reportedReasoningLength) {
            callbacks.progress(ReplyProgress::reasoning(*stream.reasoning()));
            reportedReasoningLength = text::utf8Size(*stream.reasoning());
        }
        const qsizetype length = text::utf8Size(stream.text());
        if (length != emittedTextLength) {
            emittedTextLength = length;
            if (callbacks.onText)
                callbacks.onText(stream.text());
        }
        stream.flushProgress(callbacks.onProgress);
    }

    bool stillThinking() const
    {
        // An undecided opening does not compare equal to false, so a stream that broke before any
        // visible text passes on to the check below.
        if (toolCallsSeen || opensWithThink == false)
            return false;
        return text::trimmed(InlineThinkParser::split(stream.text()).answer).isEmpty();
    }
};

}  // namespace

QCoro::Task<std::optional<QJsonObject>> ModelAPI::streamed(ModelSession session, QNetworkRequest request, QByteArray body,
                                                           ModelGatewayRecovery& recovery, ReasoningPreferences preferences,
                                                           TurnCallbacks callbacks, CancellationToken token)
{
    // recovery is a reference and must stay alive until this coroutine ends; the other parameters
    // are copied into its frame.
    std::shared_ptr<HttpTransfer> transfer = co_await recovery.send(session, request, "POST", body, token);
    const int status = transfer->status();
    if (status == 0) {
        transfer->cancel();
        throw ConnectionError::invalidResponse();
    }
    if (status < 200 || status > 299) {
        if (!readsErrorBody(status)) {
            transfer->cancel();
            throw ConnectionError::rejected(status);
        }
        const QByteArray errorBody = co_await transfer->readUpTo(maxErrorBodyBytes);
        transfer->cancel();
        judgeErrorBody(errorBody, status, preferences);
        // An empty result, as opposed to an exception, tells the caller that the service refused
        // streaming itself. A 403 is never read that way and ends in the plain rejection.
        if (status != 403 && rejectsStream(errorBody))
            co_return std::nullopt;
        throw ConnectionError::rejected(status);
    }
    // A successful answer that is not an event stream is taken as one complete JSON reply, with
    // reasoning and text each reported once.
    if (transfer->mimeType() != QStringLiteral("text/event-stream")) {
        const QByteArray whole = co_await readWholeBody(transfer, maxReplyBytes);
        const QJsonObject reply = message(decodeObject(whole), preferences);
        token.throwIfCancelled();
        // Waiting comes before the callbacks, so nothing is reported while the caller is paused.
        if (callbacks.waitForResume)
            co_await callbacks.waitForResume();
        if (reply.value(QStringLiteral("reasoning_content")).isString())
            callbacks.progress(ReplyProgress::reasoning(reply.value(QStringLiteral("reasoning_content")).toString()));
        const QJsonValue content = reply.value(QStringLiteral("content"));
        if (content.isString() && !content.toString().isEmpty() && callbacks.onText)
            callbacks.onText(content.toString());
        transfer->cancel();
        co_return reply;
    }

    StreamRead read(preferences, callbacks);
    // The failure is stored rather than passed straight on, so that held-back output can be
    // flushed and the transfer cancelled before it is thrown again.
    std::exception_ptr failure;
    std::optional<QJsonObject> reply;
    try {
        reply = co_await ModelEventStream::read(
            transfer, ModelEventStream::idleTimeoutMs, callbacks.waitForResume,
            [&read](const QString& payload) { return read.consume(payload); }, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (reply) {
        // After a cancellation the callbacks are no longer called, though a reply that is already
        // complete is still returned.
        if (!token.isCancelled())
            read.flush();
        transfer->cancel();
        co_return reply;
    }
    bool dropped = false;
    // Rethrown only to learn its type. The catch-all swallows every other kind here, and the
    // stored pointer still carries the failure to the end of the method.
    try {
        std::rethrow_exception(failure);
    } catch (const ConnectionError& error) {
        dropped = error.kind() == ConnectionError::Kind::interruptedStream;
    } catch (const NetworkError& error) {
        dropped = error.code() == NetworkError::networkConnectionLost;
    } catch (...) {
    }
    if (!token.isCancelled())
        read.flush();
    transfer->cancel();
    // A lost connection is marked recoverable only while no answer text or tool call has appeared.
    // The original failure travels inside the new exception.
    if (dropped && read.stillThinking())
        throw RecoverableThinkingDrop(failure);
    std::rethrow_exception(failure);
}

QCoro::Task<QJsonObject> ModelAPI::perform(ModelSession session, QNetworkRequest request, QByteArray method, QByteArray body,
                                           ModelGatewayRecovery* recovery, ReasoningPreferences preferences, CancellationToken token)
{
    std::shared_ptr<HttpTransfer> transfer;
    QByteArray content;
    std::exception_ptr failure;
    try {
        // Without a recovery object the request is opened directly.
        if (recovery)
            transfer = co_await recovery->send(session, request, method, body, token);
        else
            transfer = co_await HttpTransfer::open(session, request, method, body, token);
        if (transfer->status() >= 200 && transfer->status() <= 299)
            content = co_await readWholeBody(transfer, maxReplyBytes);
        else if (transfer->status() != 0)
            content = co_await transfer->readUpTo(maxErrorBodyBytes);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs on success and failure alike, before any error is raised. The pointer is null when
    // opening the transfer itself failed.
    if (transfer)
        transfer->cancel();
    if (failure) {
        // Cancellation takes precedence: a cancelled token hides whatever error the aborted
        // transfer produced.
        token.throwIfCancelled();
        // The specific handlers must stand before std::exception, or known errors that derive from
        // it would be turned into an unknown NetworkError.
        try {
            std::rethrow_exception(failure);
        } catch (const Cancelled&) {
            throw;
        } catch (const RecoverableThinkingDrop&) {
            throw;
        } catch (const ConnectionError&) {
            throw;
        } catch (const NetworkError& error) {
            // A transfer cancelled at network level is reported as Cancelled, so callers see one
            // type for both routes.
            if (error.code() == NetworkError::cancelled)
                throw Cancelled();
            throw NetworkError(error.code(), error.underlyingCode());
        } catch (const WorkspaceError&) {
            throw;
        } catch (const std::exception& error) {
            throw NetworkError(NetworkError::unknown, std::nullopt, QString::fromUtf8(error.what()));
        }
    }
    // Reaching this point means the try block ran to its end, so transfer is set.
    const int status = transfer->status();
    if (status == 0)
        throw ConnectionError::invalidResponse();
    if (status < 200 || status > 299) {
        // Here every status outside 200 to 299 has its body judged, not just those accepted by
        // readsErrorBody.
        judgeErrorBody(content, status, preferences);
        throw ConnectionError::rejected(status);
    }
    co_return decodeObject(content);
}
