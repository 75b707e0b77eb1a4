/*
 * Builds the JSON schemas of the two shell tools, picks the shell that runs the model's commands,
 * and settles which action a management call means. The schemas are built on the first call of
 * definitions() and kept, with the name of the chosen shell written into the run_command
 * description. The choice itself is made by the two-argument program(), which the plain one feeds
 * with a file check and the account's login shell.
 */
#include "shell/AgentShell.h"

#include "base/Text.h"

#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace AgentShell {

namespace {

QJsonObject property(const char* type, const QString& description)
{
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("description"), description}};
}

// Wraps a tool in the nested function form; additionalProperties is false, so the schema admits no
// argument names beyond those in properties.
QJsonObject function(const QString& name, const QString& description, const QJsonObject& properties, const QJsonArray& required)
{
    const QJsonObject parameters{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"), required},
        {QStringLiteral("additionalProperties"), false},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"),
         QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("description"), description}, {QStringLiteral("parameters"), parameters}}},
    };
}

// Only command is required. Ranges and defaults appear in the description texts alone, with no
// minimum or maximum in the schema, so the code that uses a value has to bound it itself, as
// waitSteps does for wait_ms.
QJsonObject runCommand()
{
    QJsonObject properties;
    properties.insert(QStringLiteral("command"),
                      property("string", QStringLiteral("要执行的单条或串联 shell 命令（非交互式，请加 --yes / -y 避免卡在交互确认）。")));
    properties.insert(QStringLiteral("cwd"),
                      property("string", QStringLiteral("可选工作目录（绝对路径、~/ 路径或相对当前项目目录的路径）；省略时使用当前绑定目录或主目录。")));
    properties.insert(QStringLiteral("background"),
                      property("boolean", QStringLiteral("长驻开发服务器或监听进程设为 true；普通构建、测试、脚本命令设为 false（默认）。")));
    properties.insert(QStringLiteral("wait_ms"),
                      property("integer", QStringLiteral("background=true 时等待收集初始启动日志的毫秒数（300~10000，默认 2200）。")));
    properties.insert(QStringLiteral("timeout_seconds"), property("integer", QStringLiteral("前台命令超时秒数（5~300，默认 120）。")));
    return function(QStringLiteral("run_command"),
                    QStringLiteral("在本机 ") + QFileInfo(program()).fileName()
                        + QStringLiteral(" 执行开发、构建、测试、诊断、包管理、Git 或 CLI 部署命令。长驻服务（如 npm run dev、vite、python3 -m "
                                         "http.server）请传 background=true 并设置 wait_ms（如 2500）以获取启动端口和日志，切勿阻塞前台。"),
                    properties, QJsonArray{QStringLiteral("command")});
}

// Nothing is required, not even action: managementAction fills in a missing one.
QJsonObject manageBackgroundCommand()
{
    QJsonObject action = property("string", QStringLiteral("list 列出全部后台任务；status 读取指定任务最新日志与存活状态；stop 终止指定任务。"));
    action.insert(QStringLiteral("enum"), QJsonArray{QStringLiteral("list"), QStringLiteral("status"), QStringLiteral("stop")});
    QJsonObject properties;
    properties.insert(QStringLiteral("action"), action);
    properties.insert(QStringLiteral("task_id"), property("string", QStringLiteral("status 或 stop 必填，例如 bg-1a2b3c4d。")));
    return function(QStringLiteral("manage_background_command"),
                    QStringLiteral("查看或停止由 run_command(background=true) 启动的后台开发服务器或监听进程。"), properties, QJsonArray{});
}

// The path must be absolute, or the answer would depend on the app's working directory. isFile
// rules out directories, which can carry the execute bit too.
bool runnable(const QString& program)
{
    const QFileInfo info(program);
    return program.startsWith(u'/') && info.isFile() && info.isExecutable();
}

}  // namespace

QString program(const std::function<bool(const QString&)>& runnable, const QString& loginShell)
{
    const QString zsh = QStringLiteral("/bin/zsh");
    if (runnable(zsh))
        return zsh;
    if (!loginShell.isEmpty() && runnable(loginShell))
        return loginShell;
    // The last resort is returned without being checked.
    return QStringLiteral("/bin/sh");
}

QString program()
{
    // getpwuid gives null when the user has no account entry, and its result sits in storage that
    // a later call may overwrite, so the shell's path is converted to a QString at once.
    const passwd* account = ::getpwuid(::getuid());
    const QString own = account && account->pw_shell ? QFile::decodeName(account->pw_shell) : QString();
    return program(runnable, own);
}

const QJsonArray& definitions()
{
    static const QJsonArray schemas{runCommand(), manageBackgroundCommand()};
    return schemas;
}

QString managementAction(const QJsonObject& arguments)
{
    // Any non-blank string is returned trimmed, without a check against the schema's enum: " stop
    // " gives "stop". A blank or non-string action counts as absent.
    const QJsonValue action = arguments.value(QStringLiteral("action"));
    if (action.isString()) {
        const QString trimmed = text::trimmed(action.toString());
        if (!trimmed.isEmpty())
            return trimmed;
    }
    const QJsonValue taskId = arguments.value(QStringLiteral("task_id"));
    // With no action, {"task_id": "bg-1a2b3c4d"} means status and {} means list.
    if (taskId.isString() && !taskId.toString().isEmpty())
        return QStringLiteral("status");
    return QStringLiteral("list");
}

}  // namespace AgentShell
