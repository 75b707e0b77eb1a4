/*
 * Routes a project tool call by its name to the project report, the text search or a project
 * action, and gathers the schemas for all of them. handles and perform look names up in the same
 * way, so a name must be known to both. perform fits the caller's hooks to the chosen branch and
 * reports a step only once the awaited work has returned, so a call that throws adds none.
 */
#include "projects/ProjectToolCalls.h"

#include "base/Errors.h"
#include "projects/ProjectOverview.h"
#include "projects/ProjectSearch.h"

namespace ProjectToolCalls {

namespace {

const QString inspectName = QStringLiteral("inspect_project");
const QString searchName = QStringLiteral("search_project_text");

// The approve callback handed to an action: the card of hooks with the action's explicit-choice flag.
QCoro::Task<> approveAction(ActionApproveCallback approve, bool explicitChoice, QString action, QString target,
                            QString icon)
{
    // The parameters are taken by value, so the coroutine's own frame keeps the callback and the
    // strings alive while the card waits for an answer.
    co_await approve(std::move(action), std::move(target), std::move(icon), explicitChoice);
}

}  // namespace

QJsonArray definitions()
{
    QJsonArray list{ProjectOverview::definition(), ProjectSearch::definition()};
    for (const QJsonValue& value : projectaction::definitions())
        list.append(value);
    return list;
}

bool handles(const QString& name)
{
    return name == inspectName || name == searchName || projectaction::fromRawValue(name).has_value();
}

std::optional<QString> overridePath(const QJsonObject& arguments)
{
    // A missing key reads as an undefined value and fails the same test; an empty string still
    // counts as a path.
    const QJsonValue path = arguments.value(QStringLiteral("path"));
    if (!path.isString())
        return std::nullopt;
    return path.toString();
}

std::optional<QString> successStep(const QString& name)
{
    if (name == searchName)
        return QStringLiteral("已搜索项目内容");
    if (const auto action = projectaction::fromRawValue(name))
        return projectaction::title(*action);
    return std::nullopt;
}

QCoro::Task<QString> perform(Call call, Hooks hooks)
{
    if (call.name == inspectName) {
        QString report = co_await ProjectOverview::report(call.roots, overridePath(call.arguments), call.saved, call.mode,
                                                          hooks.approve, hooks.cancellation);
        co_return report;
    }
    if (call.name == searchName) {
        QString found = co_await ProjectSearch::perform(call.arguments, call.roots, call.mode, hooks.approve,
                                                        hooks.cancellation);
        // The dereference holds because successStep has a text for this name.
        if (hooks.onStep)
            hooks.onStep(*successStep(call.name));
        co_return found;
    }
    const std::optional<ProjectAction> action = projectaction::fromRawValue(call.name);
    if (!action)
        throw WorkspaceError(QStringLiteral("当前版本不支持此工具。"));
    if (!call.directory)
        throw WorkspaceError(QStringLiteral("请先选择项目工作目录。"));

    const QString title = projectaction::title(*action);
    projectaction::CommandCallback onCommand;
    // Without a hook onCommand stays empty: a wrapper around an empty std::function would throw
    // std::bad_function_call when called.
    if (hooks.onCommand)
        onCommand = [command = hooks.onCommand, title](const QString& text) { command(text, title); };
    ApproveCallback approve;
    if (hooks.approveAction) {
        const bool explicitChoice = *action == ProjectAction::deploy;
        // Binds the flag into the three-argument form that the actions take: true for deploy,
        // false for the others. Without approveAction the plain approve is used and no flag is
        // passed.
        approve = [card = hooks.approveAction, explicitChoice](QString a, QString t, QString i) {
            return approveAction(card, explicitChoice, std::move(a), std::move(t), std::move(i));
        };
    } else {
        approve = hooks.approve;
    }
    QString report = co_await projectaction::perform(*action, *call.directory, call.mode, 120, onCommand, hooks.onResult,
                                                     approve, hooks.cancellation, hooks.onApplied);
    if (hooks.onStep)
        hooks.onStep(title);
    co_return report;
}

}  // namespace ProjectToolCalls
