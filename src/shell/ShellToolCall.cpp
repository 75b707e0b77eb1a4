/*
 * Reads the arguments of shell tool calls, decides which approval a command needs and serves
 * requests about background tasks. In planFor a sensitive command needs approval whatever the
 * access mode; after that the mode decides, and scoped mode waives approval for read-only
 * diagnostics run inside an allowed root. Unusable arguments are reported as WorkspaceError.
 */
#include "shell/ShellToolCall.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "files/LocalFilePaths.h"
#include "shell/AgentShell.h"
#include "shell/BackgroundCommandManager.h"

#include <algorithm>
#include <cmath>

namespace AgentShell {

namespace {

constexpr qsizetype kMaxCommandBytes = 16000;

// A JSON number with no fraction; anything else counts as absent.
std::optional<qint64> integerArgument(const QJsonObject& arguments, const char* key)
{
    const QJsonValue value = arguments.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The limit lies just below 2^53, so whole numbers in this range are exact in a double and the
    // cast cannot overflow. 5.0 gives 5, while 2.5 counts as absent.
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

QString terminalTarget(const QString& folder, const QString& command)
{
    return QStringLiteral("工作目录：") + folder + QLatin1Char('\n') + command;
}

}  // namespace

RunCommandCall RunCommandCall::parse(const QJsonObject& arguments)
{
    RunCommandCall call;
    const QJsonValue command = arguments.value(QStringLiteral("command"));
    call.command = command.isString() ? text::trimmed(command.toString()) : QString();
    // The limit counts UTF-8 bytes, not characters: 6000 characters of three bytes each make 18000
    // and are refused.
    if (call.command.isEmpty() || text::utf8Size(call.command) > kMaxCommandBytes)
        throw WorkspaceError(QStringLiteral("请提供有效的非空 shell 命令。"));
    const QJsonValue cwd = arguments.value(QStringLiteral("cwd"));
    if (cwd.isString())
        call.cwd = cwd.toString();
    const QJsonValue background = arguments.value(QStringLiteral("background"));
    // Needs a JSON true; the number 1 or the string "true" leaves it false.
    call.background = background.isBool() && background.toBool();
    call.waitMs = integerArgument(arguments, "wait_ms").value_or(2200);
    // Clamped as qint64 before it is narrowed, so a huge value cannot wrap: 2 becomes 5, 1000
    // becomes 300, and a missing or fractional value gives 120.
    call.timeoutSeconds = int(std::clamp<qint64>(integerArgument(arguments, "timeout_seconds").value_or(120), 5, 300));
    return call;
}

ShellPlan planFor(const QString& command, bool background, const QString& folder, Access mode, const QStringList& roots,
                  bool confinementAvailable)
{
    // Comes before the switch on mode, so that full access does not skip this approval.
    const Confirmation confirmation = requiresExplicitConfirmation(command);
    if (confirmation.needed) {
        return ShellPlan{ShellApproval{QStringLiteral("确认执行敏感或线上命令（") + confirmation.reason + QStringLiteral("）"),
                             QStringLiteral("工作目录：") + folder + QStringLiteral("\n命令：") + command, QStringLiteral("terminal"), true}};
    }
    const ShellApproval ordinary{background ? QStringLiteral("启动后台开发服务") : QStringLiteral("运行本机命令"), terminalTarget(folder, command),
                                 QStringLiteral("terminal"), false};
    switch (mode) {
    case Access::ask:
        return ShellPlan{ordinary};
    case Access::full:
        return ShellPlan{};
    case Access::scoped:
        break;
    }
    // Resolved because the roots it is compared with are in resolved form as well.
    const QString runFolder = LocalFiles::resolved(folder);
    bool inside = false;
    for (const auto& [root, resolvedRoot] : LocalFiles::resolveRoots(roots)) {
        if (LocalFiles::hasPrefixComponents(runFolder, resolvedRoot)) {
            inside = true;
            break;
        }
    }
    // The diagnostic check stands last because it may walk a file tree. If any condition fails,
    // including for a background command, the ordinary approval applies.
    if (confinementAvailable && !background && inside && isSafeReadOnlyDiagnostic(command, runFolder))
        return ShellPlan{std::nullopt, true};
    return ShellPlan{ordinary};
}

QCoro::Task<QString> manageBackgroundCommand(QJsonObject arguments, BackgroundCommandManager& manager, QUuid conversation)
{
    const QString action = managementAction(arguments);
    const QJsonValue taskId = arguments.value(QStringLiteral("task_id"));
    // A task_id that is missing or not a string becomes empty, which status and stop refuse and
    // list ignores.
    const QString id = taskId.isString() ? taskId.toString() : QString();
    if (action == u"list")
        co_return manager.list(conversation);
    if (action == u"status") {
        if (id.isEmpty())
            throw WorkspaceError(QStringLiteral("查看状态时请提供 task_id。"));
        co_return manager.status(id);
    }
    if (action == u"stop") {
        if (id.isEmpty())
            throw WorkspaceError(QStringLiteral("停止服务时请提供 task_id。"));
        co_return co_await manager.stop(id);
    }
    throw WorkspaceError(QStringLiteral("不支持的后台任务操作：") + action);
}

}  // namespace AgentShell
