#include "platform/DraftSandbox.h"

#include <QFileInfo>

namespace draftsandbox {

namespace {

// The system folders a command may read: bound read-only where they are
// folders, recreated as the same link where they are links into /usr.
void addSystemFolders(QStringList& out)
{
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
}

QStringList common()
{
    QStringList out{QStringLiteral("--die-with-parent"), QStringLiteral("--new-session"),
                    QStringLiteral("--unshare-all"),     QStringLiteral("--cap-drop"),
                    QStringLiteral("ALL")};
    addSystemFolders(out);
    out << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev") << QStringLiteral("/dev");
    return out;
}

}  // namespace

namespace {
QString& configuredExecutable()
{
    static QString path = QStringLiteral("/usr/bin/bwrap");
    return path;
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

QStringList arguments(const QString& root, const QString& scratch, const QString& cwd, const QString& command)
{
    QStringList out = common();
    out << QStringLiteral("--ro-bind") << root << root;
    out << QStringLiteral("--bind") << scratch << scratch;
    out << QStringLiteral("--chdir") << cwd;
    out << QStringLiteral("/bin/zsh") << QStringLiteral("-fc") << command;
    return out;
}

QStringList probeArguments()
{
    QStringList out = common();
    out << QStringLiteral("/bin/zsh") << QStringLiteral("-fc") << QStringLiteral("exit 0");
    return out;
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
