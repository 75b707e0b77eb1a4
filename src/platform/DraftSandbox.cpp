/*
 * Assembles the command line and environment for running a draft's command in bubblewrap, without
 * starting anything. The executable path, the probe and the basic arguments come from
 * commandsandbox, so setExecutable changes the path for that module's users too.
 */
#include "platform/DraftSandbox.h"

#include "platform/CommandSandbox.h"

namespace draftsandbox {

QString executable()
{
    return commandsandbox::executable();
}

void setExecutable(QString path)
{
    commandsandbox::setExecutable(std::move(path));
}

QStringList arguments(const QString& root, const QString& scratch, const QString& cwd, const QString& command)
{
    QStringList out = commandsandbox::systemArguments();
    out << QStringLiteral("--ro-bind") << root << root;
    // Bubblewrap applies mounts in order, so a scratch folder inside root stays writable only
    // because it is bound after it.
    out << QStringLiteral("--bind") << scratch << scratch;
    out << QStringLiteral("--chdir") << cwd;
    // The command is a single argument, parsed only by the zsh inside; -f keeps the user's startup
    // files out.
    out << QStringLiteral("/bin/zsh") << QStringLiteral("-fc") << command;
    return out;
}

QStringList probeArguments()
{
    return commandsandbox::probeArguments();
}

QMap<QString, QString> environment(const QString& scratch)
{
    return {
        {QStringLiteral("PATH"), QString::fromLatin1(kPath)},
        {QStringLiteral("HOME"), scratch},
        {QStringLiteral("TMPDIR"), scratch},
        {QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")},
        {QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1")},
        {QStringLiteral("SWIFTPM_MODULECACHE_OVERRIDE"), scratch},
        {QStringLiteral("CI"), QStringLiteral("1")},
    };
}

QString unavailableText()
{
    return QStringLiteral("隔离环境不可用：系统未开放用户命名空间或缺少 bubblewrap，验证命令未运行。");
}

}  // namespace draftsandbox
