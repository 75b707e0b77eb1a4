#include "engines/CLIReply.h"

#include "base/IcuRegex.h"
#include "base/Json.h"
#include "base/Text.h"
#include "engines/TranscriptPrompt.h"
#include "provider/ConnectionError.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUuid>

namespace {

constexpr qsizetype kHeaderWindow = 2048;
constexpr qsizetype kMaxCalls = 12;
const QString kPreviewID = QStringLiteral("cli_tool_0");

const IcuRegex& envelopeHeader()
{
    static const IcuRegex header(QStringLiteral(
        "\\A\\s*(?:\\x60{3}(?:json)?\\s*)?\\{\\s*\"tool_calls\"\\s*:\\s*\\[\\s*\\{\\s*\"name\"\\s*:\\s*\"([^\"\\\\]+)\"\\s*,\\s*\"arguments\"\\s*:\\s*(?=\\{)"));
    return header;
}

QString leadingTrimmed(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = text.at(i).unicode();
        if (!(QChar::isSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029))
            break;
        ++i;
    }
    return text.mid(i);
}

}  // namespace

void CLIEnvelopeDraft::update(const QString& text, const QSet<QString>& allowed, const ProgressSink& onProgress)
{
    if (!onProgress || done)
        return;
    if (!draft) {
        const QString window = text::utf8Prefix(text, kHeaderWindow);
        const auto match = envelopeHeader().firstMatch(window);
        const QString name = match ? match->captured(window, 1) : QString();
        if (!match || !allowed.contains(name)) {
            if (text.size() >= kHeaderWindow || text::utf8Size(text) >= kHeaderWindow)
                done = true;
            return;
        }
        draft = std::make_shared<StreamingToolDraft>(name);
        position = match->end;
        offset = text::utf8Size(QStringView(text).left(match->end));
    }
    if (position >= text.size())
        return;
    const QByteArray bytes = QStringView(text).mid(position).toUtf8();
    qsizetype scanned = 0;
    for (; scanned < bytes.size();) {
        const char byte = bytes.at(scanned++);
        if (quoted) {
            if (byte == '"' && !escaped)
                quoted = false;
            escaped = byte == '\\' && !escaped;
            continue;
        }
        if (byte == '{') {
            ++depth;
        } else if (byte == '}') {
            if (--depth == 0) {
                done = true;
                break;
            }
        } else if (byte == '"') {
            quoted = true;
        }
    }
    const QByteArray fragment = bytes.left(scanned);
    offset += fragment.size();
    position += QString::fromUtf8(fragment).size();
    draft->append(QByteArrayView(fragment));
    progress.publish(draft, kPreviewID, false, onProgress);
}

CLIReply::CLIReply(OfficialCLIEngine engine, const QJsonArray& tools) : engine(engine), allowed(transcriptprompt::offeredNames(tools)) {}

void CLIReply::publish(const ProgressSink& onProgress, const TextSink& onText)
{
    if (text.isEmpty() || text == published)
        return;
    const QString rest = leadingTrimmed(text);
    if (!allowed.isEmpty() && (rest.isEmpty() || rest.startsWith(QLatin1Char('{')) || rest.startsWith(QLatin1Char('`')))) {
        draft.update(text, allowed, onProgress);
        return;
    }
    published = text;
    if (onText)
        onText(text);
}

QJsonObject CLIReply::finish(const ProgressSink& onProgress, const TextSink& onText)
{
    if (!completed)
        throw ConnectionError::interruptedStream();
    QString body = text::trimmed(text);
    if (body.isEmpty())
        throw ConnectionError::invalidResponse();
    if (draft.draft)
        draft.progress.publish(draft.draft, kPreviewID, true, onProgress);

    QJsonObject reply{{QStringLiteral("role"), QStringLiteral("assistant")},
                      {QStringLiteral("content"), text},
                      {QStringLiteral("had_reasoning"), hadReasoning}};
    if (reportedModel)
        reply.insert(QStringLiteral("returned_model"), *reportedModel);
    if (!summary.isEmpty())
        reply.insert(QStringLiteral("reasoning_content"), summary);

    const QString fence = QStringLiteral("```");
    if (body.startsWith(fence) && body.endsWith(fence) && body.contains(QLatin1Char('\n'))) {
        const qsizetype lineEnd = body.indexOf(QLatin1Char('\n'));
        const QString first = body.left(lineEnd).toLower();
        if (first == fence || first == QStringLiteral("```json")) {
            const QString after = body.mid(lineEnd + 1);
            body = text::trimmed(after.size() >= 3 ? after.left(after.size() - 3) : QString());
        }
    }

    if (!allowed.isEmpty()) {
        if (body.startsWith(QLatin1Char('{'))) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
            if (error.error == QJsonParseError::NoError && document.isObject() && document.object().contains(QStringLiteral("tool_calls"))) {
                const QJsonObject envelope = document.object();
                const QJsonValue list = envelope.value(QStringLiteral("tool_calls"));
                if (envelope.size() != 1 || !list.isArray() || list.toArray().isEmpty() || list.toArray().size() > kMaxCalls)
                    throw ConnectionError::incompleteToolArguments();
                QJsonArray calls;
                for (const QJsonValue& entry : list.toArray()) {
                    const QJsonObject call = entry.toObject();
                    const QJsonValue name = call.value(QStringLiteral("name"));
                    const QJsonValue arguments = call.value(QStringLiteral("arguments"));
                    if (!entry.isObject() || !name.isString() || !allowed.contains(name.toString()) || !arguments.isObject())
                        throw ConnectionError::incompleteToolArguments();
                    calls.append(QJsonObject{
                        {QStringLiteral("id"), QStringLiteral("call_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                        {QStringLiteral("type"), QStringLiteral("function")},
                        {QStringLiteral("function"),
                         QJsonObject{{QStringLiteral("name"), name.toString()},
                                     {QStringLiteral("arguments"), QString::fromUtf8(json::canonical(arguments))}}}});
                }
                reply.insert(QStringLiteral("content"), QString());
                reply.insert(QStringLiteral("tool_calls"), calls);
                return reply;
            }
        }
        if (draft.draft)
            throw ConnectionError::incompleteToolArguments();
        if ((body.startsWith(QLatin1Char('{')) || body.startsWith(fence)) && body.contains(QStringLiteral("\"tool_calls\"")))
            throw ConnectionError::incompleteToolArguments();
    }
    if (onText && published != text)
        onText(text);
    return reply;
}

QString CLIReply::blocks(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject()) {
        const QJsonValue inner = value.toObject().value(QStringLiteral("text"));
        return inner.isString() ? inner.toString() : QString();
    }
    if (value.isArray()) {
        QString joined;
        for (const QJsonValue& element : value.toArray())
            joined += blocks(element);
        return joined;
    }
    return {};
}

QString CLIReply::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.4.93") : version;
}
