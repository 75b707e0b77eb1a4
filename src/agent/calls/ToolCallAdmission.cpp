/*
 * Judges one tool call of a model reply in a fixed order: shape, offered name, arguments, then
 * required parameters. The first check that fails decides the verdict, which answers the call with
 * text or ends the turn; a call that passes is admitted with its parsed arguments and matched
 * definition. refusedStep builds the failed step to show for a refused call.
 */
#include "agent/calls/ToolCallAdmission.h"

#include "agent/calls/InterfaceTools.h"
#include "base/CredentialMask.h"
#include "base/Text.h"
#include "trace/OperationCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace admission {

QString invalidArguments(const QString& name)
{
    return QStringLiteral("模型给 ") + name + QStringLiteral(" 的工具参数不是有效的 JSON 对象，此操作未执行。请使用 JSON 对象重试。");
}

QString missingArguments(const QStringList& required)
{
    return QStringLiteral("缺少工具参数 ") + required.join(QStringLiteral("、")) +
           QStringLiteral("，此操作未执行。请补全参数重试。");
}

QJsonObject definitionNamed(const QList<QJsonObject>& offered, const QString& name)
{
    // Entries without a function object or a string name are skipped, and the first match wins. A
    // match holds at least its function key, so an empty result can only mean that nothing was
    // found.
    for (const QJsonObject& definition : offered) {
        const QJsonValue function = definition.value(QStringLiteral("function"));
        if (!function.isObject())
            continue;
        const QJsonValue offeredName = function.toObject().value(QStringLiteral("name"));
        if (offeredName.isString() && offeredName.toString() == name)
            return definition;
    }
    return {};
}

ChatOperation refusedStep(const QString& name, const QString& told)
{
    // Masking sees the whole name before it is shortened; cutting first could leave part of a
    // credential that the mask no longer recognises.
    const QString oneLine = operationcatalog::splitNewlines(credentialmask::redacted(name)).join(u' ');
    ChatOperation step = ChatOperation::tool(text::shortened(oneLine, stepNameLongest), QJsonObject());
    step.state = ChatOperation::State::failed;
    step.recordFailure(told);
    return step;
}

namespace {

// The required names of a definition when they are a non-empty list of strings.
QStringList requiredNames(const QJsonObject& definition)
{
    const QJsonValue parameters = definition.value(QStringLiteral("function")).toObject().value(QStringLiteral("parameters"));
    const QJsonValue required = parameters.toObject().value(QStringLiteral("required"));
    if (!required.isArray())
        return {};
    QStringList names;
    for (const QJsonValue& value : required.toArray()) {
        // One entry that is not a string discards the whole list, and check then demands nothing.
        if (!value.isString())
            return {};
        names.append(value.toString());
    }
    return names;
}

}  // namespace

Verdict check(const QJsonObject& call, const QList<QJsonObject>& offered, int callCount)
{
    const QJsonValue id = call.value(QStringLiteral("id"));
    const QJsonValue function = call.value(QStringLiteral("function"));
    // Without a string id an answer could not be tied to its call, so a malformed shape ends the
    // turn whatever callCount is.
    if (!id.isString() || !function.isObject())
        return EndsTurn{unrecognisedCall};
    const QJsonObject functionObject = function.toObject();
    const QJsonValue nameValue = functionObject.value(QStringLiteral("name"));
    if (!nameValue.isString())
        return EndsTurn{unrecognisedCall};
    const QString callID = id.toString();
    const QString name = nameValue.toString();

    const QJsonObject definition = definitionNamed(offered, name);
    if (definition.isEmpty()) {
        // A lone call ends the turn, while one of two or more is answered so that the rest of the
        // reply can still be handled.
        if (callCount < 2)
            return EndsTurn{notOffered};
        return Answered{callID, name, notOffered};
    }

    const QJsonValue argumentsValue = functionObject.value(QStringLiteral("arguments"));
    std::optional<QJsonObject> arguments;
    QString raw;
    // A missing or non-string value leaves arguments unset and is refused below, whereas blank
    // text counts as an empty object and goes on to the required check.
    if (argumentsValue.isString()) {
        raw = argumentsValue.toString();
        if (raw.trimmed().isEmpty())
            raw = QStringLiteral("{}");
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(raw.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            arguments = document.object();
    }
    if (!arguments) {
        const QString text = invalidArguments(name);
        if (callCount < 2)
            return EndsTurn{text};
        return Answered{callID, name, text, interfacetools::isProjectAction(name)};
    }

    // Only a wholly empty object is checked. If path and text are required, {} is answered with
    // both names, but an object holding just path is admitted. Unlike the checks above, this one
    // answers even a lone call.
    if (arguments->isEmpty()) {
        const QStringList required = requiredNames(definition);
        if (!required.isEmpty())
            return Answered{callID, name, missingArguments(required)};
    }
    return Admitted{callID, name, *arguments, raw, definition};
}

}  // namespace admission
