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

// The system folders systemArguments() shows, by name.
const QStringList& systemFolders()
{
    static const QStringList list{QStringLiteral("/usr"), QStringLiteral("/bin"),   QStringLiteral("/sbin"),
                                  QStringLiteral("/lib"), QStringLiteral("/lib32"), QStringLiteral("/lib64"),
                                  QStringLiteral("/libx32"), QStringLiteral("/etc")};
    return list;
}

bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

qsizetype depth(const QString& path)
{
    return path.count(u'/');
}

void sortByDepth(QStringList& paths)
{
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return depth(a) < depth(b); });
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

QStringList scopedArguments(const ScopedView& view, const QString& program, const QStringList& arguments)
{
    QStringList out = systemArguments();
    // What a build reads of the machine (processor count, cgroup limits), never written.
    if (QFileInfo(QStringLiteral("/sys")).isDir())
        out << QStringLiteral("--ro-bind") << QStringLiteral("/sys") << QStringLiteral("/sys");
    for (const QString& path : view.toolchains)
        out << QStringLiteral("--ro-bind") << path << path;
    out << QStringLiteral("--tmpfs") << QString::fromLatin1(kScratch);
    QStringList folders = view.writable;
    sortByDepth(folders);
    for (const QString& path : folders)
        out << QStringLiteral("--bind") << path << path;
    // Over the working folders, outer entries before those inside them.
    QList<std::pair<QString, QString>> covers;
    for (const QString& path : view.hiddenFolders)
        covers.append({path, view.emptyFolder});
    for (const QString& path : view.hiddenFiles)
        covers.append({path, view.emptyFile});
    for (const QString& path : view.readOnly)
        covers.append({path, path});
    std::stable_sort(covers.begin(), covers.end(), [](const auto& a, const auto& b) { return depth(a.first) < depth(b.first); });
    for (const auto& [target, source] : covers)
        out << QStringLiteral("--ro-bind") << source << target;
    // The empty root the binds hang on takes no writes either: a write outside them is refused, not kept privately.
    out << QStringLiteral("--remount-ro") << QStringLiteral("/");
    out << QStringLiteral("--chdir") << view.cwd << program;
    out.append(arguments);
    return out;
}

QStringList toolchainFolders(const QString& path, const QString& home)
{
    const QString cleanHome = QDir::cleanPath(home);
    static const QStringList kPrivate{QString::fromLatin1(kScratch), QStringLiteral("/var/tmp"), QStringLiteral("/run"),
                                      QStringLiteral("/var/run"), QStringLiteral("/proc"), QStringLiteral("/dev")};
    QStringList out;
    for (const QString& entry : path.split(u':', Qt::SkipEmptyParts)) {
        if (!entry.startsWith(u'/'))
            continue;
        const QString resolved = QFileInfo(entry).canonicalFilePath();
        if (resolved.isEmpty() || !QFileInfo(resolved).isDir())
            continue;
        QString folder = resolved;
        if (resolved.startsWith(QStringLiteral("/opt/"))) {
            folder = resolved.section(u'/', 0, 2);
        } else {
            const QString last = resolved.section(u'/', -1);
            if (last == u"bin" || last == u"sbin")
                folder = resolved.section(u'/', 0, -2);
        }
        if (folder.isEmpty() || folder == u"/")
            continue;
        const auto shown = [&](const QString& system) { return within(folder, system); };
        if (std::any_of(systemFolders().begin(), systemFolders().end(), shown))
            continue;
        if (!cleanHome.isEmpty() && (within(folder, cleanHome) || within(cleanHome, folder)))
            continue;
        if (std::any_of(kPrivate.begin(), kPrivate.end(), [&](const QString& p) { return within(folder, p) || within(p, folder); }))
            continue;
        if (!out.contains(folder))
            out.append(folder);
    }
    // A folder inside another already shown adds nothing.
    QStringList kept;
    for (const QString& folder : out) {
        if (!std::any_of(out.begin(), out.end(), [&](const QString& other) { return other != folder && within(folder, other); }))
            kept.append(folder);
    }
    return kept;
}

QMap<QString, QString> environment(const QMap<QString, QString>& inherited, const QString& path)
{
    static const QStringList kToolchain{
        QStringLiteral("CC"),           QStringLiteral("CXX"),          QStringLiteral("CPP"),
        QStringLiteral("LD"),           QStringLiteral("AR"),           QStringLiteral("CFLAGS"),
        QStringLiteral("CXXFLAGS"),     QStringLiteral("CPPFLAGS"),     QStringLiteral("LDFLAGS"),
        QStringLiteral("LDLIBS"),       QStringLiteral("MAKEFLAGS"),    QStringLiteral("CPATH"),
        QStringLiteral("C_INCLUDE_PATH"), QStringLiteral("CPLUS_INCLUDE_PATH"), QStringLiteral("LIBRARY_PATH"),
        QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral("PKG_CONFIG_PATH"), QStringLiteral("CMAKE_PREFIX_PATH"),
        QStringLiteral("CMAKE_GENERATOR"), QStringLiteral("JAVA_HOME"),  QStringLiteral("GOROOT"),
        QStringLiteral("GOFLAGS"),      QStringLiteral("PYTHONPATH"),   QStringLiteral("VIRTUAL_ENV"),
        QStringLiteral("NODE_PATH"),    QStringLiteral("TZ"),           QStringLiteral("TERM"),
        QStringLiteral("USER"),         QStringLiteral("LOGNAME"),      QStringLiteral("SHELL"),
        QStringLiteral("LANG"),         QStringLiteral("LANGUAGE"),
    };
    QMap<QString, QString> out;
    for (const QString& name : kToolchain) {
        if (const auto it = inherited.constFind(name); it != inherited.cend())
            out.insert(name, *it);
    }
    for (auto it = inherited.cbegin(); it != inherited.cend(); ++it) {
        if (it.key().startsWith(QStringLiteral("LC_")))
            out.insert(it.key(), it.value());
    }
    if (!out.contains(QStringLiteral("LANG")))
        out.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    out.insert(QStringLiteral("PATH"), path);
    out.insert(QStringLiteral("HOME"), QString::fromLatin1(kScratch));
    out.insert(QStringLiteral("TMPDIR"), QString::fromLatin1(kScratch));
    return out;
}

}  // namespace commandsandbox
