#include "files/PythonStartModules.h"

#include "files/AskFolder.h"
#include "files/ToolchainFiles.h"
#include "platform/CapturedRun.h"

#include <QMutex>
#include <QSet>

namespace pythonstartmodules {

namespace {

constexpr int kTimeoutMs = 10000;
constexpr qsizetype kOutputCap = 1024 * 1024;

// The top-level modules python3 reports importing for arguments (python's -X importtime lines on its standard
// error), started in folder; nullopt when it did not answer, or failed where it must not.
std::optional<QSet<QByteArray>> imported(const QString& python, const QStringList& arguments, const QString& folder, bool mustSucceed = false)
{
    QSet<QByteArray> names;
    const capturedrun::Result answer =
        capturedrun::run(python, QStringList{QStringLiteral("-X"), QStringLiteral("importtime")} + arguments, kTimeoutMs, kOutputCap, {},
                         folder, true);
    if (answer.timedOut || answer.overCap || answer.crashed || (mustSucceed && answer.exitCode != 0))
        return std::nullopt;
    for (const QByteArray& line : answer.output.split('\n')) {
        if (!line.startsWith("import time:"))
            continue;
        const QByteArray module = line.mid(line.lastIndexOf('|') + 1).trimmed();
        const QByteArray top = module.left(module.indexOf('.') < 0 ? module.size() : module.indexOf('.'));
        if (!top.isEmpty() && top != "package")
            names.insert(top);
    }
    return names;
}

// What pip and venv import once started, less what Python imports before the folder is on its path; none
// without a python3, nullopt when it did not answer.
std::optional<QSet<QByteArray>> startedModules()
{
    const QString python = toolchainfiles::userProgram(QStringLiteral("python3"));
    if (python.isEmpty())
        return QSet<QByteArray>();
    AskFolder folder;
    if (!folder.isValid())
        return std::nullopt;
    try {
        // A pip or venv the user's python lacks imports nothing more than its start.
        const std::optional<QSet<QByteArray>> pip = imported(
            python, {QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("install"), QStringLiteral("--help")}, folder.path());
        const std::optional<QSet<QByteArray>> venv =
            imported(python, {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--help")}, folder.path());
        // A python that does not start (a version its manager lacks) told nothing of what pip imports.
        const std::optional<QSet<QByteArray>> start =
            imported(python, {QStringLiteral("-c"), QStringLiteral("pass")}, folder.path(), true);
        if (!pip || !venv || !start)
            return std::nullopt;
        QSet<QByteArray> names = *pip + *venv;
        names -= *start;
        names += {"pip", "venv"};
        return names;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<QByteArray> moduleName(QByteArrayView relative)
{
    const qsizetype slash = relative.indexOf('/');
    QByteArrayView name = relative;
    if (slash >= 0) {
        // A package: its folder's name, by its __init__.
        const QByteArrayView file = relative.sliced(slash + 1);
        if (file.contains('/') || !file.startsWith("__init__."))
            return std::nullopt;
        name = relative.first(slash);
    } else if (name.endsWith(".py") || name.endsWith(".pyc") || name.endsWith(".so")) {
        name = name.first(name.indexOf('.'));
    } else {
        return std::nullopt;
    }
    if (name.isEmpty() || name.contains('.'))
        return std::nullopt;
    return name.toByteArray();
}

std::optional<QString> refusal(const QByteArray& name)
{
    static QMutex mutex;
    static std::optional<QSet<QByteArray>> modules;  // kept once python3 answered
    QMutexLocker locked(&mutex);
    if (!modules)
        modules = startedModules();
    if (!modules) {
        return QStringLiteral("python3 未回答它启动 pip 时导入哪些模块，无法确认在此运行的 python3 -m pip 不会导入它");
    }
    if (!modules->contains(name))
        return std::nullopt;
    return QStringLiteral("在此运行的 python3 -m pip、python3 -m venv 会导入它，取代同名模块 ") + QString::fromUtf8(name);
}

}  // namespace pythonstartmodules
