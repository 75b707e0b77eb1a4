/*
 * Describes one step of a chat reply for display and storage: what was done, to which target, and
 * how it ended. A step starts in tool() or shell(), which derive title, icon, detail and target
 * from the call; the record functions later add the outcome, and the label functions turn the
 * fields into text for the user. toJson() and fromJson() carry a step through the stored history.
 * Several fields hold agreed text that other methods read back, above all the hidden-command
 * marker and the two spaces inside detail, so their format must change everywhere at once.
 */
#include "trace/ChatOperation.h"

#include "base/CredentialMask.h"
#include "base/Json.h"
#include "base/SourcePaths.h"
#include "base/Text.h"
#include "trace/OperationCatalog.h"
#include "trace/PathComponent.h"
#include "trace/ReplyProgress.h"
#include "trace/SecretPattern.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace {

// Doubles as a marker: shell() stores it as the detail of a command with a secret,
// resolvedDisplay() then shows no target from it, and recordTerminalResult() withholds the output.
// Detail is saved in the history, so with a changed text older steps would no longer be recognised
// as hidden.
const QString kHiddenDetail = QStringLiteral("命令参数已隐藏");

// Gives nothing for a missing key and for a value that is not text, but an empty string counts as
// present. Callers that treat empty as absent test for it themselves.
std::optional<QString> textOf(const QJsonObject& arguments, const char* key)
{
    const QJsonValue value = arguments.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// A JSON value in its plain textual form.
QString plainText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers print without exponent or fraction, so 12.0 becomes "12". The bound lies
        // just under 2^53, about 9.007e15, up to which a double holds every integer exactly; it
        // also keeps the cast to qint64 in range.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined end here and become an empty string, which lets callers treat a missing
    // key as no text.
    default: return {};
    }
}

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Picks the argument that best says what a call acts on, by tool name. tool() asks for it only
// when there is neither an override nor a usable path. Arguments come from a model and may be
// missing or of the wrong type, so each branch has to cope with that; an unlisted tool has no
// target.
std::optional<QString> toolTarget(const QString& name, const QJsonObject& a)
{
    using namespace operationcatalog;
    auto is = [&name](std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (name == QLatin1String(n))
                return true;
        }
        return false;
    };
    if (is({"query_weather"}))
        return cleanShortInput(textOf(a, "location"));
    if (is({"web_search", "chrome_inspect"}))
        return cleanShortInput(textOf(a, "query"));
    if (is({"open_page", "chrome_navigate", "fetch_webpage"})) {
        const auto url = textOf(a, "url");
        return url ? cleanURLSummary(*url) : std::nullopt;
    }
    if (is({"chrome_use_site"})) {
        // A blank site is valid for this tool and means the active tab, so that is what is shown
        // instead of no target.
        const QString site = text::trimmed(textOf(a, "site").value_or(QString()));
        return site.isEmpty() ? std::optional<QString>(QStringLiteral("当前活动页")) : cleanURLSummary(site);
    }
    if (is({"chrome_screenshot"})) {
        const QJsonValue annotate = a.value(QStringLiteral("annotate"));
        // Only an explicit false drops the label; a missing or non-boolean value counts as
        // annotated.
        if (annotate.isBool() && !annotate.toBool())
            return std::nullopt;
        return QStringLiteral("标注交互元素");
    }
    if (is({"chrome_click", "click_page_control"})) {
        // A usable id wins over coordinates. A blank id falls through, so {"id":"
        // ","x":12.7,"y":40} shows "(12, 40)", with the fractions cut off and not rounded.
        if (const auto id = textOf(a, "id")) {
            const QString trimmed = text::trimmed(*id);
            if (!trimmed.isEmpty())
                return QStringLiteral("控件 #") + trimmed;
        }
        const QJsonValue x = a.value(QStringLiteral("x"));
        const QJsonValue y = a.value(QStringLiteral("y"));
        if (x.isDouble() && y.isDouble())
            return QStringLiteral("(%1, %2)").arg(qint64(x.toDouble())).arg(qint64(y.toDouble()));
        return std::nullopt;
    }
    if (is({"chrome_fill", "fill_page_control", "fill_app_field", "chrome_select"}))
        return cleanShortInput(textOf(a, "text"));
    if (is({"chrome_press_key"}))
        return cleanShortInput(textOf(a, "key"));
    if (is({"chrome_switch_tab"})) {
        // The tab may be given as a number or as text, hence plainText() and not textOf(): both 12
        // and "12" show "标签页 #12".
        const QJsonValue value = a.contains(QStringLiteral("tab_id")) ? a.value(QStringLiteral("tab_id"))
                                                                       : a.value(QStringLiteral("id"));
        const QString tab = text::trimmed(plainText(value));
        return tab.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("标签页 #") + tab);
    }
    if (is({"read_multiple_files"})) {
        const QJsonValue paths = a.value(QStringLiteral("paths"));
        if (!paths.isArray())
            return std::nullopt;
        QStringList names;
        for (const QJsonValue& path : paths.toArray()) {
            // One entry that is not text drops the whole target, so a partial list is never shown
            // as if it were complete.
            if (!path.isString())
                return std::nullopt;
            // Only the last parts are shown: "src/a.cpp" and "b.h" give "a.cpp, b.h".
            names.append(pathcomponent::last(path.toString()));
        }
        return names.join(QStringLiteral(", "));
    }
    // The presence of query decides, not its type: a query that is not text gives no target, even
    // when text is also there.
    if (is({"search_project_text", "search_project", "search_drive"}))
        return cleanShortInput(a.contains(QStringLiteral("query")) ? textOf(a, "query") : textOf(a, "text"));
    if (is({"open_app", "inspect_window"}))
        return cleanShortInput(textOf(a, "bundle_id"));
    if (is({"read_window_text"}))
        return cleanShortInput(textOf(a, "app"));
    if (is({"connect_plugin"}))
        return cleanShortInput(textOf(a, "plugin"));
    if (is({"run_command"})) {
        const auto command = textOf(a, "command");
        return command ? commandSummary(*command) : std::nullopt;
    }
    if (is({"manage_background_command"})) {
        // Action and task are joined by a space, so "stop" with task "7" shows "stop 7"; without a
        // task the action stands alone.
        QString target = textOf(a, "action").value_or(QString());
        const QString task = textOf(a, "task_id").value_or(QString());
        if (!task.isEmpty())
            target += QStringLiteral(" ") + task;
        return target;
    }
    if (is({"bind_project_directory", "inspect_project"})) {
        const QString path = textOf(a, "path").value_or(QString());
        return path.isEmpty() ? std::nullopt : nonEmpty(pathcomponent::last(path));
    }
    if (is({"chrome_wait"}))
        return cleanShortInput(a.contains(QStringLiteral("text")) ? textOf(a, "text") : textOf(a, "url_contains"));
    if (is({"chrome_wait_for_login"})) {
        // The address is preferred, and the reason serves when there is no url or no summary can
        // be made of it.
        if (const auto url = textOf(a, "url")) {
            if (const auto summary = cleanURLSummary(*url))
                return summary;
        }
        return cleanShortInput(textOf(a, "reason"));
    }
    return std::nullopt;
}

// The first non-empty line of a command, at most 180 characters.
QString firstCommandLine(const QString& command)
{
    for (const QString& line : operationcatalog::splitNewlines(command)) {
        if (!line.isEmpty())
            return text::graphemePrefix(line, 180);
    }
    return {};
}

}  // namespace

// These words are written to the history by toJson(), so changing one makes fromJson() reject
// steps saved with the old word.
QString ChatOperation::stateRawValue(State state)
{
    switch (state) {
    case State::draft: return QStringLiteral("draft");
    case State::applied: return QStringLiteral("applied");
    case State::failed: return QStringLiteral("failed");
    case State::interrupted: return QStringLiteral("interrupted");
    }
    return {};
}

std::optional<ChatOperation::State> ChatOperation::stateFromRawValue(const QString& raw)
{
    // Compares against stateRawValue() instead of a second table, so the two directions cannot
    // disagree. A new state must be added to this list as well, or it could be saved but not read
    // back.
    for (State state : {State::draft, State::applied, State::failed, State::interrupted}) {
        if (stateRawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

QJsonObject ChatOperation::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("id"), id);
    // An unset optional leaves its key out, which fromJson() reads back as unset.
    if (started)
        o.insert(QStringLiteral("started"), started->toJson());
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("icon"), icon);
    o.insert(QStringLiteral("detail"), detail);
    json::putOpt(o, QStringLiteral("note"), note().optional());
    json::putOpt(o, QStringLiteral("reasoning"), reasoning().optional());
    json::putOptId(o, QStringLiteral("speakerID"), speakerID());
    json::putOpt(o, QStringLiteral("isShell"), isShell);
    if (sourceReadPaths)
        o.insert(QStringLiteral("sourceReadPaths"), QJsonArray::fromStringList(*sourceReadPaths));
    json::putOpt(o, QStringLiteral("actionTitle"), actionTitle.optional());
    json::putOpt(o, QStringLiteral("targetSummary"), targetSummary.optional());
    if (codePreview)
        o.insert(QStringLiteral("codePreview"), codePreview->toJson());
    if (visualSnapshot())
        o.insert(QStringLiteral("visualSnapshot"), visualSnapshot()->toJson());
    // Stored as plain text, the same form that fromJson() assigns back.
    if (outputPreview)
        o.insert(QStringLiteral("outputPreview"), outputPreview->toString());
    if (exitCode)
        o.insert(QStringLiteral("exitCode"), *exitCode);
    json::putOpt(o, QStringLiteral("terminalDuration"), terminalDuration.optional());
    json::putOpt(o, QStringLiteral("draftToolName"), draftToolName().optional());
    json::putOpt(o, QStringLiteral("applyNote"), applyNote().optional());
    json::putOpt(o, QStringLiteral("keptVersions"), keptVersions().optional());
    json::putOpt(o, QStringLiteral("failureText"), failureText().optional());
    if (state)
        o.insert(QStringLiteral("state"), stateRawValue(*state));
    return o;
}

// Rebuilds a step from the history. Only id, title, icon and detail are required; the rest may be
// absent and then stays unset. A present value that cannot be understood, such as an unknown
// state, throws and so rejects the whole step instead of being dropped quietly.
ChatOperation ChatOperation::fromJson(const QJsonValue& value)
{
    const QJsonObject o = json::requireObjectValue(value);
    ChatOperation op;
    op.id = json::requireId(o, QStringLiteral("id"));
    // An explicit null counts the same as a missing key.
    if (o.contains(QStringLiteral("started")) && !o.value(QStringLiteral("started")).isNull())
        op.started = json::within(QStringLiteral("started"), [&] { return Timestamp::fromJson(o.value(QStringLiteral("started"))); });
    op.title = json::requireString(o, QStringLiteral("title"));
    op.icon = json::requireString(o, QStringLiteral("icon"));
    op.detail = json::requireString(o, QStringLiteral("detail"));
    // extras() is touched only when a value was found, here and for the fields below, so a step
    // without them does not ask for it.
    if (auto note = json::optString(o, QStringLiteral("note")))
        op.extras().note = std::move(*note);
    if (auto reasoning = json::optString(o, QStringLiteral("reasoning")))
        op.extras().reasoning = std::move(*reasoning);
    if (const auto speaker = json::optId(o, QStringLiteral("speakerID")))
        op.extras().speakerID = *speaker;
    op.isShell = json::optBool(o, QStringLiteral("isShell"));
    if (const auto paths = json::optArray(o, QStringLiteral("sourceReadPaths"))) {
        op.sourceReadPaths = json::within(QStringLiteral("sourceReadPaths"), [&] {
            return QStringList(json::decodeArray<QString>(*paths, json::requireStringValue));
        });
    }
    op.actionTitle = json::optString(o, QStringLiteral("actionTitle"));
    op.targetSummary = json::optString(o, QStringLiteral("targetSummary"));
    if (const auto preview = json::optObject(o, QStringLiteral("codePreview")))
        op.codePreview = json::within(QStringLiteral("codePreview"), [&] { return OperationCodePreview::fromJson(*preview); });
    if (const auto snapshot = json::optObject(o, QStringLiteral("visualSnapshot"))) {
        op.extras().visualSnapshot =
            json::within(QStringLiteral("visualSnapshot"), [&] { return OperationVisualSnapshot::fromJson(*snapshot); });
    }
    if (const auto output = json::optString(o, QStringLiteral("outputPreview")))
        op.outputPreview = *output;
    if (const auto code = json::optInt(o, QStringLiteral("exitCode"))) {
        // Checked before narrowing to 32 bits: 4294967296 would otherwise become 0, and
        // terminalStatus() would show that as passed.
        if (*code < std::numeric_limits<qint32>::min() || *code > std::numeric_limits<qint32>::max())
            throw JsonDecodeError(QStringLiteral("exit code out of range"), QStringLiteral("exitCode"));
        op.exitCode = qint32(*code);
    }
    op.terminalDuration = json::optDouble(o, QStringLiteral("terminalDuration"));
    if (auto tool = json::optString(o, QStringLiteral("draftToolName")))
        op.extras().draftToolName = std::move(*tool);
    if (auto note = json::optString(o, QStringLiteral("applyNote")))
        op.extras().applyNote = std::move(*note);
    if (auto kept = json::optString(o, QStringLiteral("keptVersions")))
        op.extras().keptVersions = std::move(*kept);
    if (auto failure = json::optString(o, QStringLiteral("failureText")))
        op.extras().failureText = std::move(*failure);
    if (const auto raw = json::optString(o, QStringLiteral("state"))) {
        op.state = stateFromRawValue(*raw);
        if (!op.state)
            throw JsonDecodeError(QStringLiteral("unknown state \"%1\"").arg(*raw), QStringLiteral("state"));
    }
    return op;
}

// Builds the step for a tool call. No arguments means that they are still being received, which
// differs from an empty object: the detail then says so and a placeholder can stand in for the
// target. Neither started nor state is set here.
ChatOperation ChatOperation::tool(const QString& name, const std::optional<QJsonObject>& arguments,
                                  const std::optional<QString>& targetOverride)
{
    const QJsonObject a = arguments.value_or(QJsonObject());
    const auto direction = textOf(a, "direction");
    const operationcatalog::Entry entry = operationcatalog::catalog(name, direction);

    // "path" wins when present, even when it is not text.
    const QJsonValue pathValue = a.contains(QStringLiteral("path")) ? a.value(QStringLiteral("path"))
                                                                     : a.value(QStringLiteral("filename"));
    std::optional<QString> pathLine;
    std::optional<QString> pathName;
    if (pathValue.isString()) {
        // Capped at 320 characters before line breaks become spaces, so that the detail stays a
        // single line of bounded length.
        pathLine = operationcatalog::splitNewlines(text::graphemePrefix(pathValue.toString(), 320)).join(u' ');
        if (pathLine->isEmpty())
            pathName = std::nullopt;
        else if (*pathLine == u".")
            pathName = textOf(a, "base").value_or(QStringLiteral("当前目录"));
        else
            pathName = pathcomponent::last(*pathLine);
    }

    // An override wins, then the name taken from the path, and only then the argument chosen by
    // tool name.
    const std::optional<QString> target = targetOverride ? targetOverride
                                          : pathName     ? pathName
                                                         : toolTarget(name, a);

    ChatOperation op;
    op.id = QUuid::createUuid();
    // The name is appended after exactly one space. resolvedDisplay() relies on this to separate
    // action and name again.
    op.title = pathName ? entry.action + QStringLiteral(" ") + *pathName : entry.action;
    op.icon = entry.icon;
    // Both texts are read back by resolvedDisplay(): it skips a detail that begins with "正在接收",
    // and it splits on the two spaces between tool name and path.
    if (!arguments)
        op.detail = QStringLiteral("正在接收 ") + name + QStringLiteral(" 的参数");
    else if (pathLine)
        op.detail = name + QStringLiteral("  ") + *pathLine;
    else
        op.detail = name;

    std::optional<QStringList> readPaths;
    if (name == u"read_text_file" && pathLine) {
        readPaths = QStringList{*pathLine};
    } else if (name == u"read_multiple_files") {
        const QJsonValue paths = a.value(QStringLiteral("paths"));
        if (paths.isArray()) {
            QStringList list;
            // list.append() turns a non-text entry into an empty string, so the flag is what keeps
            // such a list from being used at all.
            bool allText = true;
            for (const QJsonValue& path : paths.toArray()) {
                allText = allText && path.isString();
                list.append(path.toString());
            }
            if (allText)
                readPaths = list;
        }
    }
    if (readPaths) {
        // The result may be set but empty, which says that files were read but none may be listed;
        // an unset field says that the call was not a recognised file read.
        QStringList allowed;
        for (const QString& path : *readPaths) {
            if (sourcepaths::allowed(path))
                allowed.append(path);
        }
        op.sourceReadPaths = allowed;
    }

    op.targetSummary = target;
    // Shown only while the arguments are still missing. A finished call without a target keeps the
    // field unset.
    if (!target && !arguments)
        op.targetSummary = QStringLiteral("正在生成参数…");
    op.codePreview = OperationCodePreview::fromToolCall(name, arguments);
    op.actionTitle = entry.action;
    return op;
}

ChatOperation ChatOperation::shell(const QString& command, const QString& title)
{
    // Tested once on the whole command and not just the first line, because a secret further down
    // would make the output sensitive too. On a match neither the detail nor the target carries
    // any part of the command.
    const bool secret = secretpattern::matches(command);
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = title;
    op.actionTitle = title;
    op.icon = QStringLiteral("terminal");
    op.isShell = true;
    op.detail = secret ? kHiddenDetail : firstCommandLine(command);
    if (!secret)
        op.targetSummary = operationcatalog::commandSummary(command);
    // The start time stays unset here, so recordTerminalResult() can give a duration only if it
    // has been filled in meanwhile.
    return op;
}

// Works out icon, action and target for display. Shell steps come first, then steps with an
// actionTitle, as tool() makes them; for the others the parts are recovered from title and detail,
// and if that fails the title is shown as it is.
ChatOperation::Display ChatOperation::resolvedDisplay() const
{
    if (isShell.value_or(false)) {
        Display display{QStringLiteral("terminal"), actionTitle.value_or(title), targetSummary};
        // Falls back to the first 56 characters of the detail, except for the hidden marker, which
        // is a notice and not a target.
        if (!display.target && !detail.isEmpty() && detail != kHiddenDetail)
            display.target.emplace(text::graphemePrefix(detail, 56));
        return display;
    }
    const QString shownIcon = icon == u"character.cursor.ibeam" ? QStringLiteral("keyboard") : icon;
    if (actionTitle && !actionTitle->isEmpty())
        return {shownIcon, *actionTitle, targetSummary};

    // A detail of "read_text_file  src/a.cpp" splits into the tool name and the path; without the
    // double space there is one piece and no path.
    const QStringList pieces = detail.split(QStringLiteral("  "));
    if (title == u"调用工具") {
        // value(0) gives an empty string for an empty list, where indexing would be invalid.
        const QString toolName = text::trimmed(pieces.value(0));
        if (!toolName.isEmpty() && !toolName.startsWith(u"正在接收")) {
            const operationcatalog::Entry entry = operationcatalog::catalog(toolName);
            std::optional<QString> target;
            if (pieces.size() >= 2)
                target = text::graphemePrefix(pieces[1], 48);
            return {entry.icon, entry.action, target};
        }
    }
    if (pieces.size() >= 2) {
        const QString name = pathcomponent::last(pieces[1]);
        // Worked example: title "读取 a.cpp" has 8 characters and the name 5, so left(8 - 5 - 1)
        // keeps "读取" and the name becomes the target. A title that does not end in a space and
        // this name is left whole.
        if (!name.isEmpty() && title.endsWith(QStringLiteral(" ") + name))
            return {icon, title.left(title.size() - name.size() - 1), name};
    }
    return {shownIcon, title, targetSummary};
}

std::optional<QString> ChatOperation::resultLabel() const
{
    // Without a state there is no label at all, which keeps a step with no recorded outcome apart
    // from a finished one.
    if (!state)
        return std::nullopt;
    switch (*state) {
    case State::draft: return QStringLiteral("草稿");
    // A step with a code preview counts as a file write; others are merely completed.
    case State::applied: return codePreview ? QStringLiteral("已写入") : QStringLiteral("已完成");
    case State::failed: return QStringLiteral("失败");
    case State::interrupted: return QStringLiteral("已中断");
    }
    return std::nullopt;
}

bool ChatOperation::changedNothing(const std::optional<State>& state, const OperationCodePreview& preview)
{
    // After a failure or interruption, a preview that is not a file snapshot shows only what the
    // call intended. An unset flag counts as no snapshot. Draft, applied and unset states give
    // false.
    return (state == State::failed || state == State::interrupted) && !preview.isFileSnapshot.value_or(false);
}

std::optional<QString> ChatOperation::terminalStatus() const
{
    // No exit code means no result yet or not a command. Zero reads as passed, and another code is
    // shown with its number, such as "退出码 127".
    if (!exitCode)
        return std::nullopt;
    if (*exitCode == 0)
        return QStringLiteral("通过");
    return QStringLiteral("退出码 ") + QString::number(*exitCode);
}

void ChatOperation::recordApply(const QString& note, const QString& keptVersions)
{
    // An empty argument leaves the earlier value in place, so a later call can add one text
    // without erasing the other.
    if (!note.isEmpty())
        extras().applyNote = note;
    if (!keptVersions.isEmpty())
        extras().keptVersions = keptVersions;
}

void ChatOperation::recordFailure(const QString& told)
{
    // Kept in the history and shown: a credential in it is masked.
    const QString trimmed = text::trimmed(credentialmask::redacted(told));
    // A message that is blank after trimming is ignored and keeps any earlier failure text.
    if (!trimmed.isEmpty())
        extras().failureText = text::shortened(trimmed, failureTextLongest);
}

QString ChatOperation::hoverText() const
{
    const Boxed<QString>& failure = failureText();
    if (!failure || failure->isEmpty())
        return detail;
    // The blank line separates the two parts only when both exist, so the text never begins with
    // empty lines.
    return detail.isEmpty() ? *failure : detail + QStringLiteral("\n\n") + *failure;
}

// Closes a shell step with its exit status and output. The status alone decides between applied
// and failed, whatever the output says.
void ChatOperation::recordTerminalResult(qint32 status, const QString& output, const std::optional<QString>& terminalTail)
{
    if (started)
        terminalDuration = std::max(0.0, Timestamp::now().secondsSince(*started));
    exitCode = status;
    state = status != 0 ? State::failed : State::applied;
    // The marker is tested first, so a hidden command shows no output even when a terminal tail
    // was passed. Otherwise the tail is preferred, and the preview made from the raw output is the
    // last choice.
    if (detail == kHiddenDetail)
        outputPreview = QStringLiteral("命令输出已隐藏");
    else if (terminalTail)
        outputPreview = *terminalTail;
    else
        outputPreview = TerminalOutputBuffer::previewOf(output.toUtf8());
}
