#include "platform/CommandSandbox.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace commandsandbox {

namespace {

QString& configuredExecutable()
{
    static QString path = QStringLiteral("/usr/bin/bwrap");
    return path;
}

QStringList isolation()
{
    return {QStringLiteral("--die-with-parent"), QStringLiteral("--new-session"), QStringLiteral("--unshare-all"),
            QStringLiteral("--cap-drop"), QStringLiteral("ALL")};
}

QStringList kernelFolders()
{
    return {QStringLiteral("--proc"), QStringLiteral("/proc"), QStringLiteral("--dev"), QStringLiteral("/dev")};
}

bool isRealFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

}  // namespace

QString executable()
{
    return configuredExecutable();
}

void setExecutable(QString path)
{
    configuredExecutable() = std::move(path);
}

QStringList systemArguments()
{
    QStringList out = isolation();
    // Bound read-only where they are folders, recreated as the same link where they are links into /usr.
    out << QStringLiteral("--ro-bind") << QStringLiteral("/usr") << QStringLiteral("/usr");
    for (const char* name : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        const QString path = QString::fromLatin1(name);
        const QFileInfo info(path);
        if (info.isSymLink())
            out << QStringLiteral("--symlink") << info.symLinkTarget() << path;
        else if (info.isDir())
            out << QStringLiteral("--ro-bind") << path << path;
    }
    out << QStringLiteral("--ro-bind") << QStringLiteral("/etc") << QStringLiteral("/etc");
    out << kernelFolders();
    return out;
}

QStringList probeArguments()
{
    QStringList out = systemArguments();
    out << QStringLiteral("/bin/zsh") << QStringLiteral("-fc") << QStringLiteral("exit 0");
    return out;
}

QStringList hiddenFolders(const QString& home)
{
    QStringList candidates{QStringLiteral("/home"), QStringLiteral("/root"), QString::fromLatin1(kScratch),
                           QStringLiteral("/var/tmp"), QStringLiteral("/run"), QStringLiteral("/var/run")};
    const QString cleanHome = QDir::cleanPath(home);
    if (!home.isEmpty() && cleanHome != u"/")
        candidates.append(cleanHome);
    QStringList out;
    for (const QString& path : candidates) {
        if (isRealFolder(path) && !out.contains(path))
            out.append(path);
    }
    // A parent's tmpfs first, so a folder below it is mounted over the empty one.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return a.count(u'/') != b.count(u'/') ? a.count(u'/') < b.count(u'/') : a < b;
    });
    return out;
}

QStringList scopedArguments(const QStringList& writable, const QString& home, const QString& cwd,
                            const QString& program, const QStringList& arguments)
{
    QStringList out = isolation();
    out << QStringLiteral("--ro-bind") << QStringLiteral("/") << QStringLiteral("/");
    out << kernelFolders();
    for (const QString& path : hiddenFolders(home))
        out << QStringLiteral("--tmpfs") << path;
    QStringList folders = writable;
    std::stable_sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.count(u'/') < b.count(u'/'); });
    for (const QString& path : folders)
        out << QStringLiteral("--bind") << path << path;
    // The repository's own files (hooks, config) outlive the run: they stay as they are.
    for (const QString& path : folders) {
        const QString git = QDir(path).filePath(QStringLiteral(".git"));
        if (QFileInfo(git).exists() && !QFileInfo(git).isSymLink())
            out << QStringLiteral("--ro-bind") << git << git;
    }
    out << QStringLiteral("--chdir") << cwd << program;
    out.append(arguments);
    return out;
}

}  // namespace commandsandbox
