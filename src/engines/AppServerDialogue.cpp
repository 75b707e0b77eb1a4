// The JSON-RPC frame shared by the protocol engines, and the codex app-server steps.
#include "engines/CLIReply.h"

#include "base/Errors.h"
#include "base/StudioSource.h"
#include "base/Text.h"
#include "engines/EngineCommandLine.h"
#include "engines/EngineTable.h"
#include "provider/ConnectionError.h"

#include <QJsonDocument>
#include <cmath>

namespace {

// Upper limit for the part of a program's own error message that goes into the exception text.
constexpr qsizetype kErrorCharacters = 300;

// Absent and wrongly typed values both come back as an empty string, so callers here cannot tell
// them from a real empty one.
QString stringOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// Accepts whole numbers up to 2^53 in size, the range in which a double holds integers exactly.
// 3.0 gives 3; 3.5, a string "3" and an absent value give nullopt. rpc then treats such a message
// as having no reply id.
std::optional<qint64> integerOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || std::abs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

// Item types that mean the program is running a tool by itself. Each kind is listed in camel case
// and in snake case, because codexNotification compares the type exactly.
const QStringList& nativeToolItems()
{
    static const QStringList kinds{QStringLiteral("commandExecution"), QStringLiteral("fileChange"),  QStringLiteral("mcpToolCall"),
                                   QStringLiteral("webSearch"),        QStringLiteral("command_execution"), QStringLiteral("file_change"),
                                   QStringLiteral("mcp_tool_call"),    QStringLiteral("web_search")};
    return kinds;
}

}  // namespace

// Without an id the message is a JSON-RPC notification, to which no reply comes. Compact JSON
// escapes line breaks inside strings, so the newline added here is the only one and each packet is
// exactly one line.
QByteArray CLIReply::packet(const QString& method, std::optional<qint64> id, const QJsonObject& params)
{
    QJsonObject object{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (id)
        object.insert(QStringLiteral("id"), double(*id));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Uses id 1, so the reply lands in case 1 of the engine's step method. Engines other than codex
// and muse also get a title, the protocol version and an empty set of client capabilities.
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

QByteArray CLIReply::startThread(const QString& model, const QString& directory)
{
    // The reply to the packet below carries id 2, and rpc refuses a reply whose id is not rpcStep.
    rpcStep = 2;
    return packet(QStringLiteral("thread/start"), 2,
                  {{QStringLiteral("model"), model},
                   {QStringLiteral("cwd"), directory},
                   {QStringLiteral("ephemeral"), true},
                   {QStringLiteral("sandbox"), QStringLiteral("read-only")},
                   {QStringLiteral("approvalPolicy"), QStringLiteral("never")}});
}

// Sorts one output line into three kinds. An id with a method is a request from the program, an id
// alone is a reply to our last request, and a method alone is a notification. Replies drive the
// dialogue forward through the step methods; notifications fill in the text, reasoning and
// completion state.
CLIExchange CLIReply::rpc(const QString& line, const QString& model, ReasoningEffort effort, const QString& directory, const QByteArray& prompt,
                          const ProgressSink& onProgress, const TextSink& onText)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    // A line that is no JSON object, such as a stray log line, is skipped without ending the run.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject message = document.object();
    if (engine == OfficialCLIEngine::muse)
        return museRPC(message, model, effort, prompt, onProgress, onText);

    const QJsonValue paramsValue = message.value(QStringLiteral("params"));
    const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();
    const QJsonValue methodValue = message.value(QStringLiteral("method"));
    const std::optional<QString> method = methodValue.isString() ? std::optional<QString>(methodValue.toString()) : std::nullopt;

    // Must come before the reply check, since a request carries an id too and would be taken for a
    // reply. It is answered with a cancelled outcome under the id exactly as received, and denied
    // makes the run fail once that answer is written.
    if (message.contains(QStringLiteral("id")) && method) {
        QJsonObject refusal{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                            {QStringLiteral("id"), message.value(QStringLiteral("id"))},
                            {QStringLiteral("result"), QJsonObject{{QStringLiteral("outcome"),
                                                                    QJsonObject{{QStringLiteral("outcome"), QStringLiteral("cancelled")}}}}}};
        return {QJsonDocument(refusal).toJson(QJsonDocument::Compact) + '\n', false, true};
    }

    if (const auto id = integerOf(message.value(QStringLiteral("id")))) {
        // An error is looked at before the id is compared with rpcStep, so a failure is reported
        // with its own message even when it answers an unexpected id.
        if (const QJsonValue failure = message.value(QStringLiteral("error")); failure.isObject()) {
            const QString reason = text::graphemePrefix(stringOf(failure.toObject(), QStringLiteral("message")), kErrorCharacters);
            throw WorkspaceError(enginetable::displayName(engine) + QStringLiteral(" 协议请求 ") + QString::number(*id) + QStringLiteral(" 失败。") +
                                 StudioSource::redacted(reason));
        }
        const QJsonValue result = message.value(QStringLiteral("result"));
        // Only one request is outstanding at a time, so a reply with another id means the two
        // sides are out of step.
        if (*id != rpcStep || !result.isObject())
            throw ConnectionError::invalidResponse();
        // Set before the step method runs, because that method may overwrite it: a reply with id 2
        // leaves 3 here, and acpStep can turn that into 4 for a model switch.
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
    // completed may just have been set by the notification above, and this return is what tells
    // the run to stop reading.
    return {{}, completed, false};
}

// The order is initialize (1), thread/start (2), turn/start (3). Each reply triggers the next
// packet, and from then on the turn advances through codexNotification.
CLIExchange CLIReply::codexStep(qint64 id, const QJsonObject& result, const QString& model, ReasoningEffort effort, const QString& directory,
                                const QByteArray& prompt)
{
    switch (id) {
    // Two packets go out together. initialized is a notification, so the next reply to expect is
    // the one to thread/start with id 2.
    case 1: return {packet(QStringLiteral("initialized"), std::nullopt, {}) + startThread(model, directory), false, false};
    case 2: {
        const QJsonValue reported = result.value(QStringLiteral("model"));
        reportedModel = reported.isString() ? std::optional<QString>(reported.toString()) : std::nullopt;
        const QJsonValue thread = result.value(QStringLiteral("thread"));
        const QJsonValue threadId = thread.toObject().value(QStringLiteral("id"));
        // Without a thread id the turn cannot be addressed, and codexNotification drops everything
        // while threadID is unset.
        if (!thread.isObject() || !threadId.isString())
            throw ConnectionError::invalidResponse();
        threadID = threadId.toString();
        QJsonObject params{{QStringLiteral("threadId"), *threadID},
                           {QStringLiteral("model"), model},
                           {QStringLiteral("input"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                            {QStringLiteral("text"), QString::fromUtf8(prompt)}}}}};
        // With automatic effort both keys are left out of the request instead of being sent with a
        // neutral value.
        if (effort != ReasoningEffort::automatic) {
            params.insert(QStringLiteral("summary"), QStringLiteral("auto"));
            params.insert(QStringLiteral("effort"), enginecommand::effortWord(effort));
        }
        return {packet(QStringLiteral("turn/start"), 3, params), false, false};
    }
    // This reply only acknowledges turn/start. The turn ends with the turn/completed notification,
    // so completed is passed on as it stands, which is normally still false.
    case 3: return {{}, completed, false};
    default: throw ConnectionError::invalidResponse();
    }
}

// Answer text can arrive as deltas, as one full text on item/completed, or as both. itemDeltas
// remembers which items have streamed so their text is not added twice, and commentary remembers
// which items belong to narration instead of the answer.
void CLIReply::codexNotification(const QString& method, const QJsonObject& params, const ProgressSink& onProgress, const TextSink& onText)
{
    if (!threadID)
        return;
    // Messages for another thread are dropped; one that names no thread is taken as ours.
    if (const QJsonValue thread = params.value(QStringLiteral("threadId")); thread.isString() && thread.toString() != *threadID)
        return;
    const QJsonValue itemValue = params.value(QStringLiteral("item"));
    const QJsonObject item = itemValue.isObject() ? itemValue.toObject() : QJsonObject();
    // The id comes from the item, else from itemId, else from the item last started. It can stay
    // empty when none of these is known, and the empty string then serves as a key of its own in
    // itemDeltas.
    QString itemID = currentItem;
    if (item.value(QStringLiteral("id")).isString())
        itemID = item.value(QStringLiteral("id")).toString();
    else if (params.value(QStringLiteral("itemId")).isString())
        itemID = params.value(QStringLiteral("itemId")).toString();
    const QString delta = stringOf(params, QStringLiteral("delta"));

    if (method == QStringLiteral("item/agentMessage/delta")) {
        if (delta.isEmpty())
            return;
        // Recorded for commentary as well as answer items, and only for a delta with content, so
        // an empty delta does not suppress the full text that comes on completion.
        itemDeltas.insert(itemID);
        if (commentary.contains(itemID)) {
            narration += delta;
            if (onProgress)
                onProgress(ReplyProgress::narration(narration));
        } else {
            text += delta;
            publish(onProgress, onText);
        }
        return;
    }
    // Summary and raw reasoning deltas are collected in the same string, and the sink gets the
    // whole of it each time, not just the new piece.
    if (method == QStringLiteral("item/reasoning/summaryTextDelta") || method == QStringLiteral("item/reasoning/textDelta")) {
        hadReasoning = true;
        summary += delta;
        if (onProgress)
            onProgress(ReplyProgress::reasoning(summary));
        return;
    }
    if (method == QStringLiteral("item/started") || method == QStringLiteral("item/completed")) {
        const bool completedItem = method == QStringLiteral("item/completed");
        const QString type = stringOf(item, QStringLiteral("type"));
        // Checked on started as well as completed, so the run is stopped at the first sign of a
        // native tool.
        if (nativeToolItems().contains(type))
            throw WorkspaceError(enginetable::displayName(engine) + QStringLiteral(" 尝试执行原生工具，已停止。请通过 Tamsel 请求工具。"));
        if (type == QStringLiteral("reasoning")) {
            hadReasoning = true;
            // The completed item's summary is a fallback for when nothing has been streamed; after
            // deltas it would repeat them.
            if (completedItem && summary.isEmpty()) {
                summary = blocks(item.value(QStringLiteral("summary")));
                if (!summary.isEmpty() && onProgress)
                    onProgress(ReplyProgress::reasoning(summary));
            }
            return;
        }
        if (type != QStringLiteral("agentMessage"))
            return;
        const bool isCommentary = stringOf(item, QStringLiteral("phase")) == QStringLiteral("commentary");
        if (!completedItem) {
            currentItem = itemID;
            // A started item begins with a fresh record. Marks left from an earlier use of the
            // same id would hide its full text or send its deltas to narration.
            itemDeltas.remove(itemID);
            commentary.remove(itemID);
            if (isCommentary) {
                commentary.insert(itemID);
                // Narration shows one commentary item at a time, so a new one starts from empty.
                narration.clear();
            }
            return;
        }
        const QJsonValue words = item.value(QStringLiteral("text"));
        if (!words.isString())
            return;
        // The phase may be given on start, on completion or on both, so either is enough. The full
        // text then replaces what the deltas showed, and the answer text stays untouched.
        if (isCommentary || commentary.contains(itemID)) {
            // Added only if nothing streamed for this item or under the empty id. Example: deltas
            // "Hel" and "lo" for item a leave text at "Hello", and the completed text "Hello" is
            // then skipped, not appended to make "HelloHello".
            if (onProgress)
                onProgress(ReplyProgress::narration(words.toString()));
        } else if (!itemDeltas.contains(itemID) && !itemDeltas.contains(QString())) {
            text += words.toString();
            publish(onProgress, onText);
        }
        // Deltas without a known id count for the item that just ended. Left in place, the mark
        // would also suppress the full text of the next one.
        itemDeltas.remove(QString());
        currentItem.clear();
        return;
    }
    if (method == QStringLiteral("turn/completed")) {
        const QJsonValue status = params.value(QStringLiteral("turn")).toObject().value(QStringLiteral("status"));
        // A missing status counts as completed; any other string fails the run.
        if (status.isString() && status.toString() != QStringLiteral("completed"))
            throw WorkspaceError(QStringLiteral("Codex 未完成此轮请求。请检查登录状态、模型与额度。"));
        completed = true;
    }
}
