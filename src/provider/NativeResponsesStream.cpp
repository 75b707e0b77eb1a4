/*
 * Drives one streamed turn: ModelEventStream hands each payload to a ResponsesStreamRead, whose
 * result becomes the reply map.
 */
#include "provider/NativeReasoningResponses.h"

#include "provider/HttpTransfer.h"
#include "provider/ModelEventStream.h"
#include "provider/ResponsesStreamRead.h"

QCoro::Task<QJsonObject> NativeReasoningResponses::stream(std::shared_ptr<HttpTransfer> transfer, ReasoningPreferences preferences,
                                                          TurnCallbacks callbacks, CancellationToken token)
{
    ResponsesStreamRead read(preferences, callbacks);
    std::exception_ptr failure;
    std::optional<QJsonObject> reply;
    try {
        // The lambda holds read by reference, which works because read lives in this coroutine's
        // frame until the await has ended.
        reply = co_await ModelEventStream::read(
            transfer, ModelEventStream::idleTimeoutMs, callbacks.waitForResume,
            [&read](const QString& payload) { return read.consume(payload); }, token, {}, callbacks.onServiceSilent);
    } catch (...) {
        // Kept rather than passed on at once, so that exitFlush() also runs after a failed read,
        // before the caller sees the error. A cancelled turn skips the flush.
        failure = std::current_exception();
    }
    if (!token.isCancelled())
        read.exitFlush();
    if (failure)
        std::rethrow_exception(failure);
    // Reached only when the read did not throw, so reply holds a value.
    co_return *reply;
}
