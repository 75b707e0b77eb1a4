#include "platform/CommandSandbox.h"

#include "base/SensitivePath.h"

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
    QList<std::pair<QString, QStringList>> folders;
    for (const QString& path : view.writable)
        folders.append({path, {QStringLiteral("--bind"), path, path}});
    for (const ScopedView::Overlay& overlay : view.overlays)
        folders.append({overlay.folder,
                        {QStringLiteral("--overlay-src"), overlay.folder, QStringLiteral("--overlay"), overlay.upper, overlay.work, overlay.folder}});
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return depth(a.first) < depth(b.first); });
    for (const auto& [path, arguments] : folders)
        out << arguments;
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

const QStringList& privateFolders()
{
    static const QStringList list{QString::fromLatin1(kScratch), QStringLiteral("/var/tmp"), QStringLiteral("/run"),
                                  QStringLiteral("/var/run"), QStringLiteral("/proc"), QStringLiteral("/dev")};
    return list;
}

namespace {

// Sensitive entries of folder at most two levels down, links not followed.
void findSensitive(const QString& folder, int depth, Toolchains& out)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (sensitivepath::isSensitive(entry.fileName())) {
            (entry.isDir() ? out.coveredFolders : out.coveredFiles).append(entry.filePath());
        } else if (entry.isDir() && depth < 2) {
            findSensitive(entry.filePath(), depth + 1, out);
        }
    }
}

// The folders a shim needs beside its own: rustup's toolchains, pyenv's root, nvm's version.
void addShimFolders(const QString& folder, Toolchains& out, QStringList& shown)
{
    const auto show = [&](const QString& path) {
        if (QFileInfo(path).isDir() && !shown.contains(path))
            shown.append(path);
    };
    if (folder.endsWith(QStringLiteral("/.cargo/bin"))) {
        const QString rustup = folder.chopped(int(qstrlen("/.cargo/bin"))) + QStringLiteral("/.rustup");
        if (QFileInfo(rustup).isDir()) {
            show(rustup);
            out.environment.insert(QStringLiteral("RUSTUP_HOME"), rustup);
        }
    }
    if (const qsizetype at = folder.indexOf(QStringLiteral("/.pyenv/")); at >= 0) {
        const QString root = folder.left(at + int(qstrlen("/.pyenv")));
        show(root);
        out.environment.insert(QStringLiteral("PYENV_ROOT"), root);
    }
    if (const qsizetype at = folder.indexOf(QStringLiteral("/.nvm/versions/")); at >= 0 && folder.endsWith(QStringLiteral("/bin")) &&
        folder.count(u'/') == folder.left(at).count(u'/') + 5)
        show(folder.section(u'/', 0, -2));
}

}  // namespace

Toolchains toolchains(const QString& path, const QString& home, const QStringList& privateFolders)
{
    const QString cleanHome = QDir::cleanPath(home);
    Toolchains out;
    QStringList shown;
    QStringList inHome;
    for (const QString& entry : path.split(u':', Qt::SkipEmptyParts)) {
        if (!entry.startsWith(u'/')) {
            out.leftOut.append({entry, QStringLiteral("不是绝对路径")});
            continue;
        }
        const QString resolved = QFileInfo(entry).canonicalFilePath();
        if (resolved.isEmpty() || !QFileInfo(resolved).isDir())
            continue;
        if (std::any_of(systemFolders().begin(), systemFolders().end(), [&](const QString& system) { return within(resolved, system); }))
            continue;
        if (std::any_of(privateFolders.begin(), privateFolders.end(),
                        [&](const QString& p) { return within(resolved, p) || within(p, resolved); })) {
            out.leftOut.append({entry, QStringLiteral("位于临时或运行时目录")});
            continue;
        }
        if (resolved == u"/" || (!cleanHome.isEmpty() && within(cleanHome, resolved))) {
            out.leftOut.append({entry, QStringLiteral("是主目录或包含主目录")});
            continue;
        }
        if (sensitivepath::isSensitive(resolved + QStringLiteral("/-"))) {
            out.leftOut.append({entry, QStringLiteral("位于敏感目录中")});
            continue;
        }
        // A toolchain's own folder below /opt is shown whole; anything else as the entry itself.
        const QString folder = resolved.startsWith(QStringLiteral("/opt/")) ? resolved.section(u'/', 0, 2) : resolved;
        if (!shown.contains(folder))
            shown.append(folder);
        addShimFolders(resolved, out, shown);
    }
    // A folder inside another already shown adds nothing.
    for (const QString& folder : shown) {
        if (!std::any_of(shown.begin(), shown.end(), [&](const QString& other) { return other != folder && within(folder, other); }))
            out.folders.append(folder);
    }
    for (const QString& folder : out.folders)
        findSensitive(folder, 0, out);
    return out;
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
