// The event-stream decoder feeding the chat-completions and Responses
// accumulators, as a streamed model reply does.
#include "FuzzInput.h"

#include "base/Errors.h"
#include "provider/ChatCompletionStream.h"
#include "provider/ResponsesStreamRead.h"
#include "provider/ServerSentEventDecoder.h"
#include "provider/TextDeltaEvent.h"

#include <QJsonDocument>
#include <QJsonObject>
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

// What a fresh stream makes of one payload: its error, or its text, finish
// reason and final message.
QString outcome(const QString& payload)
{
    ChatCompletionStream stream({});
    try {
        stream.consume(payload);
    } catch (const UserFacingError& error) {
        return QStringLiteral("refused: ") + error.message();
    }
    QString out = stream.text() + QChar(0) + stream.finishReason().value_or(QStringLiteral("(none)")) + QChar(0);
    try {
        out += QString::fromUtf8(QJsonDocument(stream.message()).toJson(QJsonDocument::Compact));
    } catch (const UserFacingError& error) {
        out += QStringLiteral("message refused: ") + error.message();
    }
    return out;
}

// A payload the quick text read takes reads the same through the JSON parser,
// which a field it does not know sends it to.
void checkQuickRead(const QString& payload)
{
    if (!TextDeltaEvent::read(payload))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    FUZZ_CHECK(document.isObject());
    QJsonObject object = document.object();
    object.insert(QStringLiteral("unread_field"), true);
    const QString parsed = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    FUZZ_CHECK(!TextDeltaEvent::read(parsed));
    FUZZ_CHECK(outcome(payload) == outcome(parsed));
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

    for (const QString& payload : events)
        checkQuickRead(payload);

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
