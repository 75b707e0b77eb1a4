/*
 * Follows a tool call from its JSON arguments to the decision whether it has to ask. The parse
 * tests fix the defaults, the bounds and the refusal of unusable commands; the approval test runs
 * planFor over risk, access mode, folder and confinement. The last test sends management actions
 * to a real BackgroundCommandManager, starting with one that has no tasks and then giving it a
 * single sleep to list and stop.
 */
#include "shell/ShellToolCall.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "shell/BackgroundCommandManager.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using AgentShell::ShellApproval;

// Gives an empty text when the arguments are accepted, which the tests compare with QString().
QString parseFailure(const QJsonObject& arguments)
{
    try {
        AgentShell::RunCommandCall::parse(arguments);
    } catch (const WorkspaceError& error) {
        return error.message();
    }
    return {};
}

TEST(RunCommandCall, RefusesCommandsThatAreBlankOrTooLong)
{
    const QString refused = QStringLiteral("请提供有效的非空 shell 命令。");
    EXPECT_EQ(parseFailure({}), refused);
    // A value of the wrong type is refused with the same message as a missing or blank command.
    EXPECT_EQ(parseFailure({{"command", 5}}), refused);
    EXPECT_EQ(parseFailure({{"command", " \n\t "}}), refused);
    // ASCII letters take one byte each, so 16001 of them are one byte over the limit and the 16000
    // below are just accepted.
    EXPECT_EQ(parseFailure({{"command", QString(16001, QLatin1Char('x'))}}), refused);
    EXPECT_EQ(parseFailure({{"command", QString(16000, QLatin1Char('x'))}}), QString());
    // 5,334 Han characters are 16,002 bytes.
    EXPECT_EQ(parseFailure({{"command", QString(5334, QChar(0x4E2D))}}), refused);
}

// A value of the wrong type counts as absent and gives the default: the text "60" leaves the
// timeout at 120, and 2.5 leaves the wait at 2200. The timeout is held between 5 and 300 seconds
// here, but a wait of 50 passes as it is, since the manager applies its own floor and cap. The cwd
// keeps its blanks, which resolveDirectory trims later, whereas the command is trimmed during the
// parse.
TEST(RunCommandCall, DefaultsAndBounds)
{
    struct Row {
        const char* name;
        QJsonObject arguments;
        int timeout;
        qint64 wait;
        bool background;
        std::optional<QString> cwd;
    };
    const Row rows[] = {
        {"Defaults", {{"command", " ls \n"}}, 120, 2200, false, std::nullopt},
        {"TimeoutRaisedToFive", {{"command", "ls"}, {"timeout_seconds", 1}}, 5, 2200, false, std::nullopt},
        {"TimeoutCutTo300", {{"command", "ls"}, {"timeout_seconds", 1000}}, 300, 2200, false, std::nullopt},
        {"TimeoutAsTextIsAbsent", {{"command", "ls"}, {"timeout_seconds", "60"}}, 120, 2200, false, std::nullopt},
        {"WaitPassedUnclamped", {{"command", "ls"}, {"wait_ms", 50}, {"background", true}}, 120, 50, true, std::nullopt},
        {"FractionIsAbsent", {{"command", "ls"}, {"wait_ms", 2.5}}, 120, 2200, false, std::nullopt},
        {"BackgroundAsText", {{"command", "ls"}, {"background", "true"}, {"cwd", 3}}, 120, 2200, false, std::nullopt},
        {"Cwd", {{"command", "ls"}, {"cwd", " src "}}, 120, 2200, false, QStringLiteral(" src ")},
    };
    for (const Row& row : rows) {
        const auto call = AgentShell::RunCommandCall::parse(row.arguments);
        EXPECT_EQ(call.timeoutSeconds, row.timeout) << row.name;
        EXPECT_EQ(call.waitMs, row.wait) << row.name;
        EXPECT_EQ(call.background, row.background) << row.name;
        EXPECT_EQ(call.cwd, row.cwd) << row.name;
    }
    EXPECT_EQ(AgentShell::RunCommandCall::parse({{"command", " ls \n"}}).command, QStringLiteral("ls"));
}

TEST(ShellApproval, ByRiskAccessModeAndScope)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    QDir().mkpath(root + QStringLiteral("/sub"));
    QTemporaryDir elsewhere;
    const QString outside = QDir(elsewhere.path()).canonicalPath();
    const QString sub = root + QStringLiteral("/sub");
    // The card for a risky command carries the rule's reason in its title and labels the command
    // line; the last field, true here, is false on an ordinary card.
    const ShellApproval risky{QStringLiteral("确认执行敏感或线上命令（高风险删除目录）"),
                              QStringLiteral("工作目录：") + sub + QStringLiteral("\n命令：rm -rf ~/"), QStringLiteral("terminal"), true};
    // The text is the folder and the bare command on two lines, without the label that the risky
    // card puts before the command.
    auto ordinary = [](const char* action, const QString& folder, const char* command) {
        return ShellApproval{QString::fromUtf8(action), QStringLiteral("工作目录：") + folder + QLatin1Char('\n') + QString::fromUtf8(command),
                             QStringLiteral("terminal"), false};
    };
    struct Row {
        const char* name;
        const char* command;
        bool background;
        QString folder;
        Access mode;
        // Empty when the command may run without a card.
        std::optional<ShellApproval> expected;
    };
    // Risk is decided first and asks in any mode, full access included. After that full access
    // lets the command run and ask mode shows a card even for ls. Scoped mode skips the card only
    // for a read-only command that runs in the foreground inside a root: each of the three scoped
    // rows with an ordinary card breaks one of these conditions. A risky background command gets
    // the risk card alone, not a second one for the background start.
    const Row rows[] = {
        {"RiskyEvenInFullAccess", "rm -rf ~/", false, sub, Access::full, risky},
        {"ShortForcePushInFullAccess", "git push -f origin main", false, sub, Access::full,
         ShellApproval{QStringLiteral("确认执行敏感或线上命令（不可逆 Git 历史或工作区清理）"),
                       QStringLiteral("工作目录：") + sub + QStringLiteral("\n命令：git push -f origin main"), QStringLiteral("terminal"), true}},
        {"RiskyBackgroundAsksOnce", "rm -rf ~/", true, sub, Access::scoped, risky},
        {"AskModeAlwaysAsks", "ls", false, sub, Access::ask, ordinary("运行本机命令", sub, "ls")},
        {"ScopedReadOnlyInsideRoot", "ls", false, sub, Access::scoped, std::nullopt},
        {"ScopedBackgroundAsks", "ls", true, sub, Access::scoped, ordinary("启动后台开发服务", sub, "ls")},
        {"ScopedOutsideRootsAsks", "ls", false, outside, Access::scoped, ordinary("运行本机命令", outside, "ls")},
        {"ScopedWritingCommandAsks", "touch x", false, sub, Access::scoped, ordinary("运行本机命令", sub, "touch x")},
        {"FullAccessNeverAsks", "touch x", true, sub, Access::full, std::nullopt},
    };
    for (const Row& row : rows) {
        for (const bool confinable : {true, false}) {
            // The second root does not exist; it must not keep the real one from matching.
            const AgentShell::ShellPlan plan = AgentShell::planFor(QString::fromUtf8(row.command), row.background, row.folder,
                                                                   row.mode, {root, QStringLiteral("/nonexistent/root")}, confinable);
            // Without confinement, what would have run without a card asks like any other command.
            std::optional<ShellApproval> expected = row.expected;
            // Only the scoped ls inside the root comes in here. Full access has no card either,
            // but it does not rely on confinement and stays as it is.
            if (!expected && row.mode == Access::scoped && !confinable)
                expected = ordinary("运行本机命令", row.folder, row.command);
            EXPECT_EQ(plan.approval, expected) << row.name << " confinable=" << confinable;
            // Confinement takes the place of the question: in scoped mode a command is either
            // confined or shown on a card, and in the other modes it is not confined.
            EXPECT_EQ(plan.confined, row.mode == Access::scoped && !plan.approval) << row.name << " confinable=" << confinable;
        }
    }
}

TEST(ManageBackgroundCommand, ActionsAndTheirFailures)
{
    BackgroundCommandManager manager;
    const QUuid chat = QUuid::createUuid();
    // An empty result means that the call went through.
    auto failure = [&](const QJsonObject& arguments) {
        try {
            async::runBlocking(AgentShell::manageBackgroundCommand(arguments, manager, chat));
        } catch (const WorkspaceError& error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(async::runBlocking(AgentShell::manageBackgroundCommand({}, manager, chat)), QStringLiteral("当前没有后台运行的任务。"));
    EXPECT_EQ(failure({{"action", "status"}}), QStringLiteral("查看状态时请提供 task_id。"));
    // An empty task_id is treated like a missing one, and each action has its own message for it.
    EXPECT_EQ(failure({{"action", "stop"}, {"task_id", ""}}), QStringLiteral("停止服务时请提供 task_id。"));
    // Actions are matched with their case, and the message repeats the word as it was given.
    EXPECT_EQ(failure({{"action", "Stop"}, {"task_id", "bg-1"}}), QStringLiteral("不支持的后台任务操作：Stop"));
    // The id alone selects status, whose message adds the hint about list; the stop below fails
    // without that hint.
    EXPECT_EQ(failure({{"task_id", "bg-1"}}), QStringLiteral("未找到后台任务 bg-1。可用 action=list 查看当前后台任务。"));
    EXPECT_EQ(failure({{"action", "stop"}, {"task_id", "bg-1"}}), QStringLiteral("未找到后台任务 bg-1。"));

    const QString started = async::runBlocking(manager.start(QStringLiteral("sleep 300"), QDir::tempPath(), chat, 0, {}));
    const QString id = started.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 1, 1);
    // The listing opens with the id of its newest task, and this is the only one.
    EXPECT_TRUE(async::runBlocking(AgentShell::manageBackgroundCommand({{"action", "list"}}, manager, chat)).startsWith(id));
    // The blanks around the action are trimmed on this path too. The stop also ends the sleep
    // before the manager goes out of scope.
    EXPECT_TRUE(async::runBlocking(AgentShell::manageBackgroundCommand({{"action", " stop "}, {"task_id", id}}, manager, chat))
                    .startsWith(QStringLiteral("已停止后台任务 ") + id));
}

}  // namespace
