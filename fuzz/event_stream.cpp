// The event-stream decoder feeding the chat-completions and Responses
// accumulators, as a streamed model reply does.
#include "FuzzInput.h"

#include "provider/ChatCompletionStream.h"
#include "provider/ResponsesStreamRead.h"
#include "provider/ServerSentEventDecoder.h"

#include <QStringList>
#include <exception>

namespace {

// Payloads of a body, in order; nothing once the decoder refuses a line.
QStringList payloads(const QByteArray& body, bool& refused)
{
    ServerSentEventDecoder decoder;
    QStringList out;
    refused = false;
    try {
        for (const char byte : body) {
            if (auto payload = decoder.feed(byte))
                out.append(*payload);
        }
    } catch (...) {
        refused = true;
        return out;
    }
    if (auto last = decoder.finalModelEvent())
        out.append(*last);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t mode = input.byte();
    const QByteArray body = input.rest();

    bool refused = false;
    const QStringList events = payloads(body, refused);
    // The decoder keeps no state between bodies: the same body, the same payloads.
    bool again = false;
    FUZZ_CHECK(payloads(body, again) == events && again == refused);

    ReasoningPreferences preferences;
    preferences.fastMode = mode & 1;
    if (mode & 2) {
        ChatCompletionStream stream(preferences);
        try {
            for (const QString& payload : events) {
                if (payload.trimmed() == QStringLiteral("[DONE]"))
                    break;
                stream.consume(payload, [](const ReplyProgress&) {});
            }
            stream.flushProgress([](const ReplyProgress&) {});
            (void)stream.message();
        } catch (...) {
        }
    } else {
        TurnCallbacks callbacks;
        callbacks.onProgress = [](const ReplyProgress&) {};
        callbacks.onText = [](const QString&) {};
        ResponsesStreamRead read(preferences, callbacks);
        try {
            for (const QString& payload : events) {
                if (read.consume(payload))
                    break;
            }
        } catch (...) {
        }
        read.exitFlush();
    }
    return 0;
}
