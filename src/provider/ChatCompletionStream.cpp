/*
 * Folds the JSON payloads of a streamed chat reply into text, reasoning and tool calls, then
 * builds one assistant message from them. consume sends a payload through a quick text-only reader
 * or a full JSON parse, and both paths add to the same member state. Tool calls grow piece by
 * piece under their index, each with a draft that reports progress while it is written.
 * flushProgress and message read what has gathered, so they belong after the last consume: message
 * judges completeness by the finish reason seen so far.
 */
#include "provider/ChatCompletionStream.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "base/WholeNumber.h"
#include "provider/ConnectionError.h"
#include "provider/ModelEventStream.h"
#include "provider/ReasoningPreferenceRejection.h"
#include "provider/TextDeltaEvent.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

bool isIntegral(const QJsonValue& value)
{
    return json::wholeNumber(value).has_value();
}

// Only a whole index other than 0 rules a choice out. {"index":1} is passed over, while {} and
// {"index":null} both count as the first.
bool isFirstChoice(const QJsonObject& choice)
{
    if (choice.isEmpty() || !choice.contains(QStringLiteral("index")))
        return true;
    const QJsonValue index = choice.value(QStringLiteral("index"));
    return !isIntegral(index) || index.toDouble() == 0;
}

// An empty array passes, since the loop finds nothing to reject. In consume, an empty choices
// array is therefore no error and simply adds nothing.
bool isObjectList(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    // Read through a const array: a mutable one copies itself to iterate.
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array)
        if (!element.isObject())
            return false;
    return true;
}

}  // namespace

std::optional<QString> ChatCompletionStream::extractReasoningFragment(const QJsonObject& delta)
{
    // The first key holding a non-empty string wins and the rest are ignored, so a delta that
    // repeats one thought under two keys adds it once.
    for (const char* key : {"reasoning_content", "reasoning", "thought", "thinking"}) {
        const QJsonValue value = delta.value(QLatin1StringView(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    // The loop above accepts only strings, so a thinking value that is an object gets its own look
    // here.
    const QJsonValue thinking = delta.value(QStringLiteral("thinking"));
    if (thinking.isObject()) {
        const QJsonObject object = thinking.toObject();
        for (const char* key : {"content", "text"}) {
            const QJsonValue value = object.value(QLatin1StringView(key));
            if (value.isString() && !value.toString().isEmpty())
                return value.toString();
        }
    }
    // Entries are joined without a separator, each giving its text or, failing that, its summary:
    // [{"text":"a"},{"summary":"b"}] yields "ab". One entry that is no object discards the whole
    // list.
    const QJsonValue details = delta.value(QStringLiteral("reasoning_details"));
    if (isObjectList(details)) {
        QString joined;
        const QJsonArray elements = details.toArray();
        for (const QJsonValue& element : elements) {
            const QJsonObject object = element.toObject();
            const QJsonValue text = object.value(QStringLiteral("text"));
            const QJsonValue summary = object.value(QStringLiteral("summary"));
            if (text.isString() && !text.toString().isEmpty())
                joined += text.toString();
            else if (summary.isString() && !summary.toString().isEmpty())
                joined += summary.toString();
        }
        if (!joined.isEmpty())
            return joined;
    }
    return std::nullopt;
}

// Only these two reasons throw. A missing reason or any other value passes, and message decides
// itself what that means for tool calls.
void ChatCompletionStream::validate(const std::optional<QString>& finishReason)
{
    if (!finishReason)
        return;
    if (*finishReason == QStringLiteral("length"))
        throw ConnectionError::outputLengthLimit();
    if (*finishReason == QStringLiteral("content_filter"))
        throw WorkspaceError(QStringLiteral("模型服务已停止生成这条回复。"));
}

bool ChatCompletionStream::argumentsCutShort(const QString& arguments)
{
    // Trailing whitespace is trimmed so that an error at the end of the JSON also lies at the end
    // of the bytes. The parser's offset counts UTF-8 bytes, so it must be compared with this
    // array's size and not with the QString's.
    const QByteArray bytes = text::trimmed(arguments).toUtf8();
    QJsonParseError error;
    QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError)
        return false;
    return error.offset >= bytes.size() || error.error == QJsonParseError::UnterminatedObject
        || error.error == QJsonParseError::UnterminatedArray || error.error == QJsonParseError::UnterminatedString;
}

// Empty text does not parse as JSON, so without this a call that takes no arguments would fail the
// object check in message. Other text is returned as it came, untrimmed.
QString ChatCompletionStream::normalizedArguments(const QString& arguments)
{
    return text::isBlank(arguments) ? QStringLiteral("{}") : arguments;
}

// One count covers the text, the reasoning and the arguments of every call, in UTF-16 units. It is
// raised and checked before the append, so a piece that breaks the limit is never stored.
void ChatCompletionStream::keep(QString& into, const QString& piece)
{
    m_keptLength += piece.size();
    ModelEventStream::checkKept(m_keptLength);
    into += piece;
}

void ChatCompletionStream::consume(const QString& payload, const ProgressSink& onProgress)
{
    // Both flags describe the last payload alone, so they are cleared before any path can return
    // or throw. The quick path below leaves them false.
    m_receivedReasoningDelta = false;
    m_deltaHadToolCalls = false;
    // Most events are a piece of text alone, read without a JSON document.
    if (std::optional<TextDeltaEvent> event = TextDeltaEvent::read(payload)) {
        // A field is overwritten only when the event carries it, so a model or tier named in an
        // earlier payload survives later ones without it.
        if (event->model)
            m_returnedModel = std::move(event->model);
        if (event->serviceTier)
            m_serviceTier = std::move(event->serviceTier);
        m_receivedChoice = true;
        if (event->finishReason)
            m_finishReason = std::move(event->finishReason);
        if (event->content)
            keep(m_text, *event->content);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw WorkspaceError(QStringLiteral("模型返回了无效的流式数据。"));
    const QJsonObject chunk = document.object();
    // Tested ahead of the general error below, so that a refusal keeps its own exception type
    // instead of becoming a WorkspaceError.
    if (auto refusal = m_preferences.rejection(chunk, std::nullopt))
        throw *refusal;
    const QJsonValue model = chunk.value(QStringLiteral("model"));
    if (model.isString() && !model.toString().isEmpty())
        m_returnedModel = model.toString();
    const QJsonValue tier = chunk.value(QStringLiteral("service_tier"));
    if (tier.isString())
        m_serviceTier = tier.toString();
    // An error chunk may come without choices. Checking it first reports the service's message
    // rather than a complaint about missing choices.
    const QJsonValue error = chunk.value(QStringLiteral("error"));
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(QStringLiteral("message"));
        throw WorkspaceError(QStringLiteral("模型中断了回复。") + (message.isString() ? text::graphemePrefix(message.toString(), 400) : QString()));
    }
    const QJsonValue choicesValue = chunk.value(QStringLiteral("choices"));
    if (!isObjectList(choicesValue))
        throw WorkspaceError(QStringLiteral("模型流式回复缺少 choices。"));
    const QJsonArray choices = choicesValue.toArray();
    std::optional<QJsonObject> choice;
    // Only one choice is followed, which keeps the pieces of parallel answers from mixing in
    // m_text.
    for (const QJsonValue& element : choices) {
        if (isFirstChoice(element.toObject())) {
            choice = element.toObject();
            break;
        }
    }
    if (!choice)
        return;
    // Set even when the choice has no usable delta, so a reply of empty text is still a reply to
    // message.
    m_receivedChoice = true;
    const QJsonValue finish = choice->value(QStringLiteral("finish_reason"));
    if (finish.isString())
        m_finishReason = finish.toString();
    const QJsonValue deltaValue = choice->value(QStringLiteral("delta"));
    if (!deltaValue.isObject())
        return;
    const QJsonObject delta = deltaValue.toObject();
    const QJsonValue content = delta.value(QStringLiteral("content"));
    if (content.isString())
        keep(m_text, content.toString());
    // A delta of text alone, the most common, holds no reasoning and no tool calls.
    if (delta.size() - qsizetype(!content.isUndefined()) - qsizetype(delta.contains(QLatin1StringView("role"))) == 0)
        return;
    // m_reasoning is created with the first fragment. It stays nullopt for a model that sends
    // none, and message then leaves out reasoning_content.
    if (auto fragment = extractReasoningFragment(delta)) {
        if (!m_reasoning)
            m_reasoning.emplace();
        keep(*m_reasoning, *fragment);
        m_receivedReasoningDelta = true;
    }
    const QJsonValue calls = delta.value(QStringLiteral("tool_calls"));
    // Taken before the list check, so an array with an element that is no object still sets the
    // flag although none of its calls are read.
    m_deltaHadToolCalls = !calls.toArray().isEmpty();
    if (!isObjectList(calls))
        return;
    const QJsonArray callList = calls.toArray();
    for (const QJsonValue& element : callList) {
        const QJsonObject call = element.toObject();
        const QJsonValue index = call.value(QStringLiteral("index"));
        // Indexes 0 to 127 are accepted. The range is tested on the double, before the cast to int
        // below, because casting a double outside int's range is undefined.
        if (call.isEmpty() || !isIntegral(index) || index.toDouble() < 0 || index.toDouble() > maxToolIndex)
            throw WorkspaceError(QStringLiteral("流式工具调用缺少有效的序号。"));
        // A new index creates an empty slot, filled just below. The map is ordered, so message
        // emits calls by index even if call 1 began arriving before call 0.
        auto& slot = m_tools[int(index.toDouble())];
        if (!slot)
            slot = std::make_shared<Tool>();
        Tool& tool = *slot;
        const QJsonValue id = call.value(QStringLiteral("id"));
        // An id may come in pieces or be repeated whole: "call_" and then "1" give "call_1", and a
        // repeated "call_1" leaves it unchanged.
        if (id.isString() && id.toString() != tool.id)
            tool.id += id.toString();
        const QJsonValue extra = call.value(QStringLiteral("extra_content"));
        if (extra.isObject())
            tool.extraContent = extra.toObject();
        const QJsonValue function = call.value(QStringLiteral("function"));
        if (!function.isObject())
            continue;
        const QJsonObject fn = function.toObject();
        const QJsonValue name = fn.value(QStringLiteral("name"));
        if (name.isString())
            tool.name += name.toString();
        const QJsonValue arguments = fn.value(QStringLiteral("arguments"));
        const QString piece = arguments.isString() ? arguments.toString() : QString();
        // Arguments are kept even while the name is still unknown; the draft made later is fed
        // from this text.
        keep(tool.arguments, piece);
        if (tool.name.isEmpty())
            continue;
        if (tool.draft && tool.draft->name() == tool.name) {
            tool.draft->append(piece);
        } else {
            // A draft is bound to its name, so a name that grows from "read" to "read_file" needs
            // a new one. It receives all arguments so far, which already include this piece;
            // appending the piece as well would double it.
            tool.draft = std::make_shared<StreamingToolDraft>(tool.name);
            tool.draft->append(tool.arguments);
        }
        m_recentDraft = tool.draft;
        m_progress.publish(tool.draft, tool.id, false, onProgress);
    }
}

void ChatCompletionStream::flushProgress(const ProgressSink& onProgress)
{
    if (!onProgress)
        return;
    for (const auto& [index, tool] : m_tools)
        if (tool->draft && !tool->id.isEmpty())
            m_progress.publish(tool->draft, tool->id, true, onProgress);
}

QJsonObject ChatCompletionStream::message() const
{
    if (!m_receivedChoice)
        throw WorkspaceError(QStringLiteral("模型没有返回回复正文或工具调用。"));
    // Runs before the tool calls are examined, so a reply cut by its length is reported as that
    // and not as incomplete arguments.
    validate(m_finishReason);
    QJsonObject reply{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), m_text}};
    if (m_returnedModel)
        reply.insert(QStringLiteral("returned_model"), *m_returnedModel);
    reply.insert(QStringLiteral("had_reasoning"), m_reasoning.has_value() && !m_reasoning->isEmpty());
    if (m_reasoning)
        reply.insert(QStringLiteral("reasoning_content"), *m_reasoning);
    if (m_serviceTier)
        reply.insert(QStringLiteral("service_tier"), *m_serviceTier);
    if (m_tools.empty())
        return reply;
    // Any other reason, or none, leaves the calls unfinished. Empty arguments are then not turned
    // into "{}" and fail the parse below.
    const bool finished = m_finishReason == QStringLiteral("tool_calls") || m_finishReason == QStringLiteral("stop");
    QJsonArray calls;
    for (const auto& [index, tool] : m_tools) {
        if (tool->id.isEmpty() || tool->name.isEmpty())
            throw WorkspaceError(QStringLiteral("模型返回的工具调用缺少标识或名称。"));
        QString arguments = finished ? normalizedArguments(tool->arguments) : tool->arguments;
        // A finished reply with two or more calls skips this check, so one call's bad arguments do
        // not discard the others. For a single finished call, [1] passes and {"a": throws; in an
        // unfinished reply both throw.
        if (!(finished && m_tools.size() >= 2)) {
            QJsonParseError parseError;
            const QJsonDocument parsed = QJsonDocument::fromJson(arguments.toUtf8(), &parseError);
            // Finished arguments that are whole but no JSON object go on to
            // the call, which tells the model what is wrong with them.
            if ((parseError.error != QJsonParseError::NoError || !parsed.isObject())
                && (!finished || argumentsCutShort(arguments)))
                throw ConnectionError::incompleteToolArguments();
        }
        QJsonObject object{{QStringLiteral("id"), tool->id},
                           {QStringLiteral("type"), QStringLiteral("function")},
                           {QStringLiteral("function"),
                            QJsonObject{{QStringLiteral("name"), tool->name}, {QStringLiteral("arguments"), arguments}}}};
        if (tool->extraContent)
            object.insert(QStringLiteral("extra_content"), *tool->extraContent);
        calls.append(object);
    }
    reply.insert(QStringLiteral("tool_calls"), calls);
    return reply;
}
