/*
 * Turns the output lines of a command-line engine into one assistant message and, for engines that
 * speak JSON-RPC, writes the requests that drive the turn. Event-stream lines enter through
 * consume and protocol lines through rpc, which passes answers to a step method and notifications
 * to a handler. Both routes gather their findings in the same text, summary, hadReasoning and
 * completed fields, and publish shows the text as it grows unless it may be a tool-call envelope.
 * rpcStep holds the id of the one answer accepted next, so the protocol steps run in a fixed
 * order. finish comes last, once completed is set, and decides whether the text is prose or tool
 * calls.
 */
#include "engines/CLIReply.h"

#include "base/CredentialMask.h"
#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/WholeNumber.h"
#include "engines/EngineCommandLine.h"
#include "engines/EngineTable.h"
#include "engines/TranscriptPrompt.h"
#include "provider/ConnectionError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>
#include <cmath>

namespace {

// How much of the text may pass before update stops looking for an envelope header.
constexpr qsizetype kHeaderWindow = 2048;
constexpr qsizetype kMaxCalls = 12;
// The id of the live preview. It is not the id of the final call, since finish creates a new one
// for each call.
const QString kPreviewID = QStringLiteral("cli_tool_0");

// Matches the start of an envelope up to the first call's arguments, with an optional code fence
// before it. Group 1 is the tool name. The lookahead leaves the opening brace of the arguments
// unread, so the scan in update meets it first and depth goes to 1. The key order is fixed: an
// envelope with "arguments" before "name" gets no preview, yet finish still accepts it because it
// parses the JSON.
const IcuRegex& envelopeHeader()
{
    static const IcuRegex header(QStringLiteral(
        "\\A\\s*(?:\\x60{3}(?:json)?\\s*)?\\{\\s*\"tool_calls\"\\s*:\\s*\\[\\s*\\{\\s*\"name\"\\s*:\\s*\"([^\"\\\\]+)\"\\s*,\\s*\"arguments\"\\s*:\\s*(?=\\{)"));
    return header;
}

// Used to look at the first significant character. The caller keeps the original text, so leading
// white space is still shown and stored.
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

constexpr qsizetype kErrorCharacters = 300;

// JSON numbers arrive as doubles, so an id counts as an integer when it has no fraction: 3.0 gives
// 3, while 2.5 and the string "3" give nothing. The bound is 2 to the power of 53, above which a
// double can't hold every whole number.
std::optional<qint64> integerOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || std::abs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

// Holds both the camel-case and the snake-case spelling of each kind, so an item is caught
// whichever one the engine sends.
const QStringList& nativeToolItems()
{
    static const QStringList kinds{QStringLiteral("commandExecution"), QStringLiteral("fileChange"),  QStringLiteral("mcpToolCall"),
                                   QStringLiteral("webSearch"),        QStringLiteral("command_execution"), QStringLiteral("file_change"),
                                   QStringLiteral("mcp_tool_call"),    QStringLiteral("web_search")};
    return kinds;
}

QString nativeToolMessage()
{
    return QStringLiteral("Muse Code 尝试执行原生工具，已停止。请通过 Tamsel 请求工具。");
}

// A missing key and a value of another type both read as empty text. Use optionalText where absent
// and empty must be told apart.
QString textOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

std::optional<QString> optionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

}  // namespace

// Follows the first tool call while it is still being written and feeds its arguments to a
// preview. It is called with the whole text so far, and position marks where the last call
// stopped, so the text must extend the one passed before.
void CLIEnvelopeDraft::update(const QString& text, const QSet<QString>& allowed, const ProgressSink& onProgress)
{
    // Without a progress sink no draft is ever created, so the check for an unfinished draft in
    // finish doesn't apply either.
    if (!onProgress || done)
        return;
    if (!draft) {
        const QString window = text::utf8Prefix(text, kHeaderWindow);
        const auto match = envelopeHeader().firstMatch(window);
        const QString name = match ? match->captured(window, 1) : QString();
        if (!match || !allowed.contains(name)) {
            // A header may still be arriving, so a failed match is final only once the window is
            // full. UTF-8 never takes fewer bytes than the text has UTF-16 units, so the first
            // test spares the byte count for long texts.
            if (text.size() >= kHeaderWindow || text::utf8Size(text) >= kHeaderWindow)
                done = true;
            return;
        }
        draft = std::make_shared<StreamingToolDraft>(name);
        // position counts UTF-16 units, to index text, while offset counts the same distance in
        // UTF-8 bytes. Both must move together.
        position = match->end;
        offset = text::utf8Size(QStringView(text).left(match->end));
    }
    if (position >= text.size())
        return;
    const QByteArray bytes = QStringView(text).mid(position).toUtf8();
    qsizetype scanned = 0;
    // Finds the end of the arguments by counting braces outside strings. For {"a":{"b":"}"}} depth
    // goes 1, 2, skips the quoted brace, then 1 and 0. Working on bytes is sound because no byte
    // of a multi-byte UTF-8 character equals an ASCII quote, brace or backslash. quoted, escaped
    // and depth are fields, so a fragment may end inside a string or right after a backslash.
    for (; scanned < bytes.size();) {
        const char byte = bytes.at(scanned++);
        if (quoted) {
            if (byte == '"' && !escaped)
                quoted = false;
            // A backslash escapes the next byte unless it is itself escaped. In \" the quote stays
            // part of the string; in \\" the second backslash clears the flag and the quote closes
            // the string.
            escaped = byte == '\\' && !escaped;
            continue;
        }
        if (byte == '{') {
            ++depth;
        } else if (byte == '}') {
            // The first arguments object is complete, so later calls in the same envelope get no
            // preview.
            if (--depth == 0) {
                done = true;
                break;
            }
        } else if (byte == '"') {
            quoted = true;
        }
    }
    // The closing brace is included, as scanned has already moved past it.
    const QByteArray fragment = bytes.left(scanned);
    offset += fragment.size();
    position += QString::fromUtf8(fragment).size();
    draft->append(QByteArrayView(fragment));
    progress.publish(draft, kPreviewID, false, onProgress);
}

// The names offered to the model decide more than validation: with none, the text is never held
// back or read as an envelope.
CLIReply::CLIReply(OfficialCLIEngine engine, const QJsonArray& tools) : engine(engine), allowed(transcriptprompt::offeredNames(tools)) {}

// Shows the whole text so far, not just the new part. It may be called after events that changed
// nothing, because an unchanged text returns at once.
void CLIReply::publish(const ProgressSink& onProgress, const TextSink& onText)
{
    if (text.isEmpty() || text == published)
        return;
    const QString rest = leadingTrimmed(text);
    // When tools are offered, a text that starts with a brace or a backtick may be an envelope,
    // and white space alone decides nothing yet. Such text goes to the draft and published stays
    // as it was, which is how finish knows that prose held back here, such as an answer opening
    // with a code block, still has to be shown.
    if (!allowed.isEmpty() && (rest.isEmpty() || rest.startsWith(QLatin1Char('{')) || rest.startsWith(QLatin1Char('`')))) {
        draft.update(text, allowed, onProgress);
        return;
    }
    published = text;
    if (onText)
        onText(text);
}

// Builds the final message, or throws when the turn didn't end properly or a tool call is
// malformed. Call it once no more lines will come.
QJsonObject CLIReply::finish(const ProgressSink& onProgress, const TextSink& onText)
{
    // Text alone doesn't prove a finished answer. The flag is set by the engine's own end event,
    // so output that stops early is reported as interrupted.
    if (!completed)
        throw ConnectionError::interruptedStream();
    QString body = text::trimmed(text);
    if (body.isEmpty())
        throw ConnectionError::invalidResponse();
    // Closes the preview before the envelope is checked, so it gets its final update even if one
    // of the checks below throws.
    if (draft.draft)
        draft.progress.publish(draft.draft, kPreviewID, true, onProgress);

    // The content is the untrimmed text. body is a working copy used to recognise an envelope.
    QJsonObject reply{{QStringLiteral("role"), QStringLiteral("assistant")},
                      {QStringLiteral("content"), text},
                      {QStringLiteral("had_reasoning"), hadReasoning}};
    if (reportedModel)
        reply.insert(QStringLiteral("returned_model"), *reportedModel);
    if (!summary.isEmpty())
        reply.insert(QStringLiteral("reasoning_content"), summary);

    const QString fence = QStringLiteral("```");
    // Removes one fence around the whole body. "```json\n{...}\n```" leaves {...}: the first line
    // goes, then the last three characters, then the white space. Any other language tag leaves
    // the body alone, so a fenced code sample isn't read as an envelope.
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
            // Valid JSON without "tool_calls" is an ordinary answer that happens to be an object,
            // and falls through to the text path.
            if (error.error == QJsonParseError::NoError && document.isObject() && document.object().contains(QStringLiteral("tool_calls"))) {
                const QJsonObject envelope = document.object();
                const QJsonValue list = envelope.value(QStringLiteral("tool_calls"));
                // "tool_calls" must be the sole key and hold 1 to 12 calls. An extra key beside
                // it, an empty list or a thirteenth call rejects the whole reply.
                if (envelope.size() != 1 || !list.isArray() || list.toArray().isEmpty() || list.toArray().size() > kMaxCalls)
                    throw ConnectionError::incompleteToolArguments();
                QJsonArray calls;
                for (const QJsonValue& entry : list.toArray()) {
                    const QJsonObject call = entry.toObject();
                    const QJsonValue name = call.value(QStringLiteral("name"));
                    const QJsonValue arguments = call.value(QStringLiteral("arguments"));
                    // One bad entry rejects all the calls, so a reply never comes back with part
                    // of what the model asked for. toObject on a non-object yields an empty
                    // object, which is why the lookups above can come before this test.
                    if (!entry.isObject() || !name.isString() || !allowed.contains(name.toString()) || !arguments.isObject())
                        throw ConnectionError::incompleteToolArguments();
                    calls.append(QJsonObject{
                        {QStringLiteral("id"), QStringLiteral("call_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                        {QStringLiteral("type"), QStringLiteral("function")},
                        {QStringLiteral("function"),
                         QJsonObject{{QStringLiteral("name"), name.toString()},
                                     {QStringLiteral("arguments"), QString::fromUtf8(json::canonical(arguments))}}}});
                }
                // The envelope is protocol, not prose, so it is removed from the content once the
                // calls are taken from it.
                reply.insert(QStringLiteral("content"), QString());
                reply.insert(QStringLiteral("tool_calls"), calls);
                return reply;
            }
        }
        // A preview has been shown but the text didn't parse as an envelope, for instance because
        // it was cut off. Returning it as prose would contradict the preview.
        if (draft.draft)
            throw ConnectionError::incompleteToolArguments();
        // Catches broken envelopes that never got a preview, such as one with another key order
        // and a missing bracket. The quotes are part of the search, so a fenced answer that
        // mentions tool_calls without them passes as text.
        if ((body.startsWith(QLatin1Char('{')) || body.startsWith(fence)) && body.contains(QStringLiteral("\"tool_calls\"")))
            throw ConnectionError::incompleteToolArguments();
    }
    // Delivers text that publish held back, or the final text if it differs from what was last
    // shown.
    if (onText && published != text)
        onText(text);
    return reply;
}

// Flattens a content value of unknown shape. Arrays are joined in order without a separator and
// other types add nothing: ["a", {"text":"b"}, 3] gives "ab".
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

// The fallback applies when the application has set no version, so the handshake always carries
// one.
QString CLIReply::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.4.93") : version;
}

// The stream-json events of the claude, gemini and qwen engines.

void CLIReply::consume(const QString& line, const ProgressSink& onProgress, const TextSink& onText)
{
    // Lines that aren't a JSON object, or have no string "type", are skipped rather than treated
    // as errors, so plain log output between events doesn't end the turn.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject event = document.object();
    const QJsonValue type = event.value(QStringLiteral("type"));
    if (!type.isString())
        return;
    // The latest event that names a model wins.
    if (const QJsonValue model = event.value(QStringLiteral("model")); model.isString())
        reportedModel = model.toString();
    switch (engine) {
    case OfficialCLIEngine::claude: claudeEvent(type.toString(), event, onProgress); break;
    case OfficialCLIEngine::gemini:
    case OfficialCLIEngine::qwen: geminiEvent(type.toString(), event, onProgress); break;
    // The other engines speak JSON-RPC and belong in rpc.
    default: throw ConnectionError::invalidResponse();
    }
    publish(onProgress, onText);
}

void CLIReply::geminiEvent(const QString& type, const QJsonObject& event, const ProgressSink& onProgress)
{
    // Shared by the two forms in which a thought arrives: an event of its own and a message
    // flagged as one. "content" takes precedence over "text", and the sink receives the whole
    // summary so far.
    const auto thought = [&] {
        hadReasoning = true;
        if (const QJsonValue content = event.value(QStringLiteral("content")); content.isString())
            summary += content.toString();
        else if (const QJsonValue words = event.value(QStringLiteral("text")); words.isString())
            summary += words.toString();
        if (onProgress)
            onProgress(ReplyProgress::reasoning(summary));
    };
    // Tools must be requested through the text envelope, so a native tool event ends the turn.
    if (type == QStringLiteral("tool_use"))
        throw ConnectionError::invalidResponse();
    if (type == QStringLiteral("thought")) {
        thought();
        return;
    }
    if (type == QStringLiteral("message")) {
        const QJsonValue isThought = event.value(QStringLiteral("thought"));
        if (isThought.isBool() && isThought.toBool()) {
            thought();
            return;
        }
        const QJsonValue content = event.value(QStringLiteral("content"));
        // Messages of other roles are ignored; otherwise an echoed user prompt would become part
        // of the answer.
        if (textOf(event, QStringLiteral("role")) != QStringLiteral("assistant") || !content.isString())
            return;
        const QJsonValue delta = event.value(QStringLiteral("delta"));
        // A delta is added, while a full message replaces what came before. "Hel" and "lo" as
        // deltas give "Hello", and a closing full "Hello" leaves it so instead of doubling it.
        if (delta.isBool() && delta.toBool())
            text += content.toString();
        else
            text = content.toString();
        return;
    }
    if (type == QStringLiteral("result")) {
        const QJsonValue status = event.value(QStringLiteral("status"));
        // A missing status counts as failure too; the turn completes on an explicit "success".
        if (!status.isString() || status.toString() != QStringLiteral("success"))
            throw ConnectionError::invalidResponse();
        completed = true;
    }
}

// The same answer can arrive up to three times: as stream deltas, as a whole assistant message and
// in the final result. Deltas are added up, the message is used when there were none, and the
// result replaces either.
void CLIReply::claudeEvent(const QString& type, const QJsonObject& event, const ProgressSink& onProgress)
{
    if (type == QStringLiteral("stream_event")) {
        const QJsonValue inner = event.value(QStringLiteral("event"));
        const QJsonValue delta = inner.toObject().value(QStringLiteral("delta"));
        if (!inner.isObject() || !delta.isObject())
            return;
        const QJsonObject fragment = delta.toObject();
        if (textOf(fragment, QStringLiteral("type")) == QStringLiteral("thinking_delta")) {
            hadReasoning = true;
            summary += textOf(fragment, QStringLiteral("thinking"));
            if (onProgress)
                onProgress(ReplyProgress::reasoning(summary));
        }
        // The text is taken by the presence of a "text" string, whatever the delta's type.
        // sawDelta then stops later assistant messages from overwriting the streamed text.
        if (const QJsonValue words = fragment.value(QStringLiteral("text")); words.isString()) {
            text += words.toString();
            sawDelta = true;
        }
        return;
    }
    if (type == QStringLiteral("assistant")) {
        const QJsonValue message = event.value(QStringLiteral("message"));
        if (!message.isObject())
            return;
        const QJsonObject body = message.toObject();
        if (const QJsonValue model = body.value(QStringLiteral("model")); model.isString())
            reportedModel = model.toString();
        QList<QJsonObject> parts;
        const QJsonValue content = body.value(QStringLiteral("content"));
        if (content.isArray()) {
            bool allObjects = true;
            for (const QJsonValue& part : content.toArray())
                allObjects = allObjects && part.isObject();
            if (allObjects)
                for (const QJsonValue& part : content.toArray())
                    parts << part.toObject();
        }
        // Checked before sawDelta can end the branch, so a tool request is refused even when the
        // text was streamed.
        for (const QJsonObject& part : parts)
            if (textOf(part, QStringLiteral("type")) == QStringLiteral("tool_use"))
                throw ConnectionError::invalidResponse();
        for (const QJsonObject& part : parts)
            if (textOf(part, QStringLiteral("type")) == QStringLiteral("thinking"))
                hadReasoning = true;
        if (sawDelta)
            return;
        // Takes the thinking from the message only if none is known yet, so it isn't recorded
        // twice.
        if (summary.isEmpty()) {
            QString thinking;
            for (const QJsonObject& part : parts)
                if (textOf(part, QStringLiteral("type")) == QStringLiteral("thinking"))
                    thinking += textOf(part, QStringLiteral("thinking"));
            summary = thinking;
            if (!summary.isEmpty() && onProgress)
                onProgress(ReplyProgress::reasoning(summary));
        }
        QString words;
        for (const QJsonObject& part : parts)
            words += textOf(part, QStringLiteral("text"));
        text = words;
        return;
    }
    if (type == QStringLiteral("result")) {
        const QJsonValue isError = event.value(QStringLiteral("is_error"));
        if (isError.isBool() && isError.toBool())
            throw ConnectionError::invalidResponse();
        const QJsonValue subtype = event.value(QStringLiteral("subtype"));
        if (!subtype.isString() || subtype.toString() != QStringLiteral("success"))
            throw ConnectionError::invalidResponse();
        // The result's text is authoritative and replaces what was gathered. If it is equal,
        // publish sees no change and shows nothing again.
        if (const QJsonValue result = event.value(QStringLiteral("result")); result.isString())
            text = result.toString();
        completed = true;
    }
}

// The JSON-RPC frame shared by the protocol engines, and the codex app-server steps.

QByteArray CLIReply::packet(const QString& method, std::optional<qint64> id, const QJsonObject& params)
{
    QJsonObject object{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (id)
        object.insert(QStringLiteral("id"), double(*id));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Sends request 1 and leaves rpcStep alone, so the answer is accepted only while rpcStep is 1. The
// engines outside this branch also get a protocol version and an empty capabilities object, which
// offers them no client-side features.
QByteArray CLIReply::initialize() const
{
    if (engine == OfficialCLIEngine::codex || engine == OfficialCLIEngine::muse)
        return packet(QStringLiteral("initialize"), 1,
                      {{QStringLiteral("clientInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("tamsel")},
                                                                  {QStringLiteral("version"), appVersion()}}}});
    return packet(QStringLiteral("initialize"), 1,
                  {{QStringLiteral("clientInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("tamsel")},
                                                              {QStringLiteral("title"), QStringLiteral("Tamsel")},
                                                              {QStringLiteral("version"), appVersion()}}},
                   {QStringLiteral("protocolVersion"), 1},
                   {QStringLiteral("clientCapabilities"), QJsonObject()}});
}

// Sets rpcStep itself, so the answer to request 2 is expected even when no answer to request 1 was
// handled just before. The parameters ask for a thread that isn't kept, runs in a read-only
// sandbox and never asks for approval.
QByteArray CLIReply::startThread(const QString& model, const QString& directory)
{
    rpcStep = 2;
    return packet(QStringLiteral("thread/start"), 2,
                  {{QStringLiteral("model"), model},
                   {QStringLiteral("cwd"), directory},
                   {QStringLiteral("ephemeral"), true},
                   {QStringLiteral("sandbox"), QStringLiteral("read-only")},
                   {QStringLiteral("approvalPolicy"), QStringLiteral("never")}});
}

// Handles one line and returns what to write back, whether the turn is complete and whether a
// request of the engine was refused. The order of the tests matters: requests from the engine
// first, then answers to ours, then notifications.
CLIExchange CLIReply::rpc(const QString& line, const QString& model, ReasoningEffort effort, const QString& directory, const QByteArray& prompt,
                          const ProgressSink& onProgress, const TextSink& onText)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject message = document.object();
    if (engine == OfficialCLIEngine::muse)
        return museRPC(message, model, effort, prompt, onProgress, onText);

    const QJsonValue paramsValue = message.value(QStringLiteral("params"));
    const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();
    const QJsonValue methodValue = message.value(QStringLiteral("method"));
    const std::optional<QString> method = methodValue.isString() ? std::optional<QString>(methodValue.toString()) : std::nullopt;

    // An id together with a method is a request from the engine. It has to be caught before the
    // answer test below, because its id could equal the one being waited for. The id is echoed as
    // received, since it may be a string, and the answer is "cancelled".
    if (message.contains(QStringLiteral("id")) && method) {
        QJsonObject refusal{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                            {QStringLiteral("id"), message.value(QStringLiteral("id"))},
                            {QStringLiteral("result"), QJsonObject{{QStringLiteral("outcome"),
                                                                    QJsonObject{{QStringLiteral("outcome"), QStringLiteral("cancelled")}}}}}};
        return {QJsonDocument(refusal).toJson(QJsonDocument::Compact) + '\n', false, true};
    }

    if (const auto id = integerOf(message.value(QStringLiteral("id")))) {
        // Comes before the step check, so an error is reported with the engine's own words
        // whichever request it belongs to.
        if (const QJsonValue failure = message.value(QStringLiteral("error")); failure.isObject()) {
            const QString reason = text::graphemePrefix(textOf(failure.toObject(), QStringLiteral("message")), kErrorCharacters);
            throw WorkspaceError(enginetable::displayName(engine) + QStringLiteral(" 协议请求 ") + QString::number(*id) + QStringLiteral(" 失败。") +
                                 credentialmask::redacted(reason));
        }
        const QJsonValue result = message.value(QStringLiteral("result"));
        // An answer that is repeated, early or unknown would apply a step out of order, so it ends
        // the turn.
        if (*id != rpcStep || !result.isObject())
            throw ConnectionError::invalidResponse();
        // Set before the step runs, so that a step can override it, as acpStep does for its detour
        // through id 4.
        rpcStep = *id + 1;
        if (engine == OfficialCLIEngine::codex)
            return codexStep(*id, result.toObject(), model, effort, directory, prompt);
        return acpStep(*id, result.toObject(), model, directory, prompt);
    }

    if (method) {
        if (engine == OfficialCLIEngine::codex)
            codexNotification(*method, params, onProgress, onText);
        else
            acpNotification(*method, params, onProgress, onText);
    }
    // Reports the end of the turn when the notification just handled has set completed.
    return {{}, completed, false};
}

CLIExchange CLIReply::codexStep(qint64 id, const QJsonObject& result, const QString& model, ReasoningEffort effort, const QString& directory,
                                const QByteArray& prompt)
{
    switch (id) {
    // Two packets in one write: the "initialized" notification must precede the first real
    // request.
    case 1: return {packet(QStringLiteral("initialized"), std::nullopt, {}) + startThread(model, directory), false, false};
    case 2: {
        const QJsonValue reported = result.value(QStringLiteral("model"));
        reportedModel = reported.isString() ? std::optional<QString>(reported.toString()) : std::nullopt;
        const QJsonValue thread = result.value(QStringLiteral("thread"));
        const QJsonValue threadId = thread.toObject().value(QStringLiteral("id"));
        if (!thread.isObject() || !threadId.isString())
            throw ConnectionError::invalidResponse();
        threadID = threadId.toString();
        QJsonObject params{{QStringLiteral("threadId"), *threadID},
                           {QStringLiteral("model"), model},
                           {QStringLiteral("input"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                            {QStringLiteral("text"), QString::fromUtf8(prompt)}}}}};
        // With automatic effort both keys are left out, so the engine's own settings apply.
        if (effort != ReasoningEffort::automatic) {
            params.insert(QStringLiteral("summary"), QStringLiteral("auto"));
            params.insert(QStringLiteral("effort"), enginecommand::effortWord(effort));
        }
        return {packet(QStringLiteral("turn/start"), 3, params), false, false};
    }
    // This answer acknowledges the start of the turn. The end arrives as a notification, and
    // completed is already true here if that came first.
    case 3: return {{}, completed, false};
    default: throw ConnectionError::invalidResponse();
    }
}

void CLIReply::codexNotification(const QString& method, const QJsonObject& params, const ProgressSink& onProgress, const TextSink& onText)
{
    // Until the thread id is known, and for events that name another thread, nothing is taken.
    // Events without a threadId are accepted.
    if (!threadID)
        return;
    if (const QJsonValue thread = params.value(QStringLiteral("threadId")); thread.isString() && thread.toString() != *threadID)
        return;
    const QJsonValue itemValue = params.value(QStringLiteral("item"));
    const QJsonObject item = itemValue.isObject() ? itemValue.toObject() : QJsonObject();
    // The id comes from the item, then from the parameters, then from the item started last. It
    // stays empty if none of them gives one.
    QString itemID = currentItem;
    if (item.value(QStringLiteral("id")).isString())
        itemID = item.value(QStringLiteral("id")).toString();
    else if (params.value(QStringLiteral("itemId")).isString())
        itemID = params.value(QStringLiteral("itemId")).toString();
    const QString delta = textOf(params, QStringLiteral("delta"));

    if (method == QStringLiteral("item/agentMessage/delta")) {
        if (delta.isEmpty())
            return;
        // Remembers that this item was streamed, so its full text isn't added again on completion.
        itemDeltas.insert(itemID);
        if (commentary.contains(itemID)) {
            // Commentary is shown as narration and kept out of the answer text.
            narration += delta;
            if (onProgress)
                onProgress(ReplyProgress::narration(narration));
        } else {
            text += delta;
            publish(onProgress, onText);
        }
        return;
    }
    if (method == QStringLiteral("item/reasoning/summaryTextDelta") || method == QStringLiteral("item/reasoning/textDelta")) {
        hadReasoning = true;
        summary += delta;
        if (onProgress)
            onProgress(ReplyProgress::reasoning(summary));
        return;
    }
    if (method == QStringLiteral("item/started") || method == QStringLiteral("item/completed")) {
        const bool completedItem = method == QStringLiteral("item/completed");
        const QString type = textOf(item, QStringLiteral("type"));
        // Tested on both the start and the completion, so an item that was never announced is
        // caught as well.
        if (nativeToolItems().contains(type))
            throw WorkspaceError(enginetable::displayName(engine) + QStringLiteral(" 尝试执行原生工具，已停止。请通过 Tamsel 请求工具。"));
        if (type == QStringLiteral("reasoning")) {
            hadReasoning = true;
            // The full summary is a fallback for reasoning that wasn't streamed; after deltas it
            // would repeat them.
            if (completedItem && summary.isEmpty()) {
                summary = blocks(item.value(QStringLiteral("summary")));
                if (!summary.isEmpty() && onProgress)
                    onProgress(ReplyProgress::reasoning(summary));
            }
            return;
        }
        if (type != QStringLiteral("agentMessage"))
            return;
        const bool isCommentary = textOf(item, QStringLiteral("phase")) == QStringLiteral("commentary");
        if (!completedItem) {
            currentItem = itemID;
            // A new start wipes the marks left by an earlier item with the same id, and new
            // commentary begins with an empty narration.
            itemDeltas.remove(itemID);
            commentary.remove(itemID);
            if (isCommentary) {
                commentary.insert(itemID);
                narration.clear();
            }
            return;
        }
        const QJsonValue words = item.value(QStringLiteral("text"));
        if (!words.isString())
            return;
        if (isCommentary || commentary.contains(itemID)) {
            // Sends the complete wording in place of the pieces. The narration field isn't
            // updated; the next commentary item clears it.
            if (onProgress)
                onProgress(ReplyProgress::narration(words.toString()));
        } else if (!itemDeltas.contains(itemID) && !itemDeltas.contains(QString())) {
            text += words.toString();
            publish(onProgress, onText);
        }
        // The empty key applies to one message. Left in place, it would suppress the full text of
        // the next one that wasn't streamed.
        itemDeltas.remove(QString());
        currentItem.clear();
        return;
    }
    if (method == QStringLiteral("turn/completed")) {
        const QJsonValue status = params.value(QStringLiteral("turn")).toObject().value(QStringLiteral("status"));
        // A missing status passes as completed; any other word than "completed" ends in an error.
        if (status.isString() && status.toString() != QStringLiteral("completed"))
            throw WorkspaceError(QStringLiteral("Codex 未完成此轮请求。请检查登录状态、模型与额度。"));
        completed = true;
    }
}

// The Agent Client Protocol steps of the antigravity, grok and kimi engines.

QByteArray CLIReply::sessionPrompt(const QString& session, const QByteArray& prompt)
{
    return packet(QStringLiteral("session/prompt"), 3,
                  {{QStringLiteral("sessionId"), session},
                   {QStringLiteral("prompt"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                     {QStringLiteral("text"), QString::fromUtf8(prompt)}}}}});
}

// Without a model switch the ids run 1, 2, 3. With one they run 1, 2, 4, 3, because the prompt
// keeps id 3 in both cases and its answer ends the turn.
CLIExchange CLIReply::acpStep(qint64 id, const QJsonObject& result, const QString& model, const QString& directory, const QByteArray& prompt)
{
    switch (id) {
    case 1:
        return {packet(QStringLiteral("session/new"), 2, {{QStringLiteral("cwd"), directory}, {QStringLiteral("mcpServers"), QJsonArray()}}),
                false, false};
    case 2: {
        const auto session = optionalText(result, QStringLiteral("sessionId"));
        if (!session)
            throw ConnectionError::invalidResponse();
        const auto current = optionalText(result.value(QStringLiteral("models")).toObject(), QStringLiteral("currentModelId"));
        reportedModel = current ? current : optionalText(result, QStringLiteral("model"));
        // Antigravity is always told the model. Kimi is told when it reports a current model that
        // differs from the wanted one; if it reports none, no switch is made. The remaining
        // engines go straight to the prompt.
        const bool switchModel = engine == OfficialCLIEngine::antigravity ||
            (engine == OfficialCLIEngine::kimi && current && *current != model);
        if (switchModel) {
            sessionID = *session;
            // Overrides the 3 that rpc has just set, as the next answer belongs to the switch
            // request.
            rpcStep = 4;
            return {packet(QStringLiteral("session/set_model"), 4, {{QStringLiteral("sessionId"), *session}, {QStringLiteral("modelId"), model}}),
                    false, false};
        }
        return {sessionPrompt(*session, prompt), false, false};
    }
    case 4:
        // After a turn without a switch, rpcStep also ends at 4. sessionID was never set in that
        // case, so a stray answer 4 is rejected instead of sending the prompt again.
        if (!(engine == OfficialCLIEngine::antigravity || engine == OfficialCLIEngine::kimi) || !sessionID)
            throw ConnectionError::invalidResponse();
        rpcStep = 3;
        // For kimi the model reported earlier is out of date after the switch, so it is cleared.
        reportedModel = engine == OfficialCLIEngine::antigravity ? std::optional<QString>(model) : std::nullopt;
        return {sessionPrompt(*sessionID, prompt), false, false};
    case 3: {
        const QJsonValue thoughts = result.value(QStringLiteral("usage")).toObject().value(QStringLiteral("thoughtTokens"));
        // Reasoning may show up as a token count alone, without any thought chunks.
        if (json::wholeNumber(thoughts).value_or(0) > 0)
            hadReasoning = true;
        const QJsonValue stop = result.value(QStringLiteral("stopReason"));
        // Any other stated reason means the answer was cut short. A missing reason is accepted.
        if (stop.isString() && stop.toString() != QStringLiteral("end_turn"))
            throw ConnectionError::interruptedStream();
        completed = true;
        return {{}, true, false};
    }
    default: throw ConnectionError::invalidResponse();
    }
}

// Chunks are added as they come, with no full text to reconcile later. Kinds not listed here are
// ignored, while a tool call stops the turn.
void CLIReply::acpNotification(const QString& method, const QJsonObject& params, const ProgressSink& onProgress, const TextSink& onText)
{
    if (method != QStringLiteral("session/update"))
        return;
    const QJsonValue updateValue = params.value(QStringLiteral("update"));
    const QJsonObject update = updateValue.toObject();
    const auto kind = optionalText(update, QStringLiteral("sessionUpdate"));
    if (!updateValue.isObject() || !kind)
        return;
    if (*kind == QStringLiteral("agent_message_chunk")) {
        text += blocks(update.value(QStringLiteral("content")));
        publish(onProgress, onText);
    } else if (*kind == QStringLiteral("agent_thought_chunk")) {
        hadReasoning = true;
        summary += blocks(update.value(QStringLiteral("content")));
        if (onProgress)
            onProgress(ReplyProgress::reasoning(summary));
    } else if (*kind == QStringLiteral("tool_call") || *kind == QStringLiteral("tool_call_update")) {
        throw WorkspaceError(enginetable::displayName(engine) + QStringLiteral(" 尝试执行原生工具，已停止。请通过 Tamsel 请求工具。"));
    }
}

// The muse engine's session protocol.

QString CLIReply::uuidV7()
{
    const QByteArray random = QUuid::createUuid().toRfc4122();
    QByteArray bytes = random;
    const quint64 ms = quint64(QDateTime::currentMSecsSinceEpoch());
    for (int i = 0; i < 6; ++i)
        bytes[i] = char((ms >> (8 * (5 - i))) & 0xFF);
    // Byte 6 gets version 7 in its high half and byte 8 the variant in its top two bits; the low
    // bits stay random. A random byte 6 of 4A becomes 7A.
    bytes[6] = char(0x70 | (quint8(random[6]) & 0x0F));
    bytes[8] = char(0x80 | (quint8(random[8]) & 0x3F));
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toLower();
}

// Works like rpc with its own message shapes: three numbered steps, then item events. The commands
// that take a commandId get a new one each time.
CLIExchange CLIReply::museRPC(const QJsonObject& message, const QString& model, ReasoningEffort effort, const QByteArray& prompt,
                              const ProgressSink& onProgress, const TextSink& onText)
{
    const bool hasID = message.contains(QStringLiteral("id"));
    if (hasID && message.value(QStringLiteral("method")).isString()) {
        // A request from the engine is refused with the JSON-RPC code for an unknown method.
        const QJsonObject refusal{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                  {QStringLiteral("id"), message.value(QStringLiteral("id"))},
                                  {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), -32601},
                                                                        {QStringLiteral("message"), QStringLiteral("Request denied")}}}};
        return {QJsonDocument(refusal).toJson(QJsonDocument::Compact) + '\n', false, true};
    }
    if (hasID) {
        if (const QJsonValue failure = message.value(QStringLiteral("error")); failure.isObject()) {
            const QString reason = optionalText(failure.toObject(), QStringLiteral("message")).value_or(QStringLiteral("请求失败"));
            throw WorkspaceError(QStringLiteral("Muse Code 返回错误：") + credentialmask::redacted(text::graphemePrefix(reason, 300)));
        }
        const QJsonValue idValue = message.value(QStringLiteral("id"));
        const bool integral = idValue.isDouble() && std::floor(idValue.toDouble()) == idValue.toDouble();
        // Here the result only has to be present. If it isn't an object it reads as empty, and
        // step 2 then fails for lack of a session id.
        if (!integral || qint64(idValue.toDouble()) != rpcStep || !message.contains(QStringLiteral("result")))
            throw ConnectionError::invalidResponse();
        const qint64 id = qint64(idValue.toDouble());
        rpcStep = id + 1;
        const QJsonObject result = message.value(QStringLiteral("result")).toObject();
        switch (id) {
        case 1:
            return {packet(QStringLiteral("initialized"), std::nullopt, {}) +
                        packet(QStringLiteral("session/start"), 2, {{QStringLiteral("commandId"), uuidV7()}, {QStringLiteral("modelId"), model}}),
                    false, false};
        case 2: {
            const QJsonObject session = result.value(QStringLiteral("session")).toObject();
            const auto id2 = optionalText(session, QStringLiteral("sessionId"));
            // An empty id is refused as well, since the prompt would be sent to no session.
            if (!id2 || id2->isEmpty())
                throw ConnectionError::invalidResponse();
            sessionID = *id2;
            reportedModel = optionalText(session, QStringLiteral("modelId"));
            QJsonObject params{{QStringLiteral("commandId"), uuidV7()},
                               {QStringLiteral("sessionId"), *sessionID},
                               {QStringLiteral("input"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                                {QStringLiteral("text"), QString::fromUtf8(prompt)}}}}};
            if (effort != ReasoningEffort::automatic)
                params.insert(QStringLiteral("reasoningEffort"), enginecommand::effortWord(effort));
            return {packet(QStringLiteral("turn/start"), 3, params), false, false};
        }
        // The turn has merely started; its end comes as "turn/completed".
        case 3: return {};
        default: throw ConnectionError::invalidResponse();
        }
    }

    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    // Drops events of another session. An event without an id passes, as does one that arrives
    // before the session is known.
    if (const auto session = optionalText(params, QStringLiteral("sessionId")); session && sessionID && *session != *sessionID)
        return {};
    const QString method = optionalText(message, QStringLiteral("method")).value_or(QString());
    if (method == QStringLiteral("item/started") || method == QStringLiteral("item/completed")) {
        const QJsonObject item = params.value(QStringLiteral("item")).toObject();
        const QString itemID = optionalText(item, QStringLiteral("id")).value_or(optionalText(params, QStringLiteral("itemId")).value_or(QString()));
        std::optional<QString> kind = optionalText(item, QStringLiteral("kind"));
        // A completion may leave out the kind, so the one remembered from the item's start is
        // used. Without it, an unstreamed agent message would be lost.
        if (!kind && museItemKinds.contains(itemID))
            kind = museItemKinds.value(itemID);
        if (kind == QStringLiteral("toolCall") || kind == QStringLiteral("userShell"))
            throw WorkspaceError(nativeToolMessage());
        if (kind)
            museItemKinds.insert(itemID, *kind);
        else
            museItemKinds.remove(itemID);
        if (kind == QStringLiteral("reasoning"))
            hadReasoning = true;
        // The full text is a fallback for a message that sent no deltas.
        if (method == QStringLiteral("item/completed") && kind == QStringLiteral("agentMessage") && !itemDeltas.contains(itemID)) {
            if (const auto words = optionalText(item, QStringLiteral("text"))) {
                text += *words;
                publish(onProgress, onText);
            }
        }
    } else if (method == QStringLiteral("item/delta")) {
        const QString itemID = optionalText(params, QStringLiteral("itemId")).value_or(QString());
        const QString delta = optionalText(params, QStringLiteral("delta")).value_or(QString());
        // Two signs mark reasoning: the kind remembered for the item, or a field name that begins
        // with "summary". The second works even if the item's start was never seen.
        if (museItemKinds.value(itemID) == QStringLiteral("reasoning") ||
            optionalText(params, QStringLiteral("field")).value_or(QString()).startsWith(QStringLiteral("summary"))) {
            hadReasoning = true;
            summary += delta;
            if (onProgress)
                onProgress(ReplyProgress::reasoning(summary));
        } else if (!delta.isEmpty()) {
            itemDeltas.insert(itemID);
            text += delta;
            publish(onProgress, onText);
        }
    } else if (method == QStringLiteral("turn/completed")) {
        // "terminal" must be present and say "completed"; unlike the codex handler, a missing
        // value is an error here.
        if (optionalText(params, QStringLiteral("terminal")) != QStringLiteral("completed"))
            throw WorkspaceError(QStringLiteral("Muse Code 未能完成本轮请求。"));
        completed = true;
    } else if (method == QStringLiteral("turn/unqueued")) {
        // The turn left the queue without an answer, so it is reported as interrupted instead of
        // waiting for an end event.
        throw ConnectionError::interruptedStream();
    }
    return {{}, completed, false};
}
