/*
 * Builds the bubblewrap argument lists and the environment of confined commands, and decides which
 * toolchain folders on a PATH such a command may see. bwrap carries out mounts in the order given
 * and a later one hides what lies beneath it, so the order of the arguments is part of their
 * meaning throughout. scopedArguments() extends systemArguments() with the folders of one view and
 * then with the covers over them. toolchains() checks each PATH entry against the places gathered
 * by withheld(), then looks through the accepted folders for credentials to cover. The
 * executable's path is the only setting kept between calls.
 */
#include "platform/CommandSandbox.h"

#include "base/SensitivePath.h"
#include "platform/ToolchainCredentials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace commandsandbox {

namespace {

QString& configuredExecutable()
{
    static QString path = QStringLiteral("/usr/bin/bwrap");
    return path;
}

QStringList isolation()
{
    // The separate session keeps a command from pushing input into the terminal the app was
    // started from. Dropping the capabilities matters when the app runs as root, where bwrap would
    // otherwise leave them in place.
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
    // The added slash keeps "/etc2" from counting as inside "/etc". The root needs its own case,
    // since "/" with a slash added would be the prefix of no ordinary path.
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

qsizetype depth(const QString& path)
{
    // The slash count is enough to put a parent before its child: "/w" is 1 and "/w/a" is 2. It
    // relies on paths without trailing or doubled slashes.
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
        // The link test comes first because isDir() follows links: where /bin leads to /usr/bin,
        // it would pass as a folder too. A name that does not exist adds nothing, as bwrap refuses
        // a missing source.
        if (info.isSymLink())
            out << QStringLiteral("--symlink") << info.symLinkTarget() << path;
        else if (info.isDir())
            out << QStringLiteral("--ro-bind") << path << path;
    }
    // This has to precede the loop below, or the bind would bring the covered secrets back into
    // view.
    out << QStringLiteral("--ro-bind") << QStringLiteral("/etc") << QStringLiteral("/etc");
    // A folder of secrets is shown empty; a file of them is /dev/null, which the binds' nodev leaves unopenable.
    for (const QString& secret : etcSecrets()) {
        // A mount must match the kind of its target, folder over folder and file over file. The
        // tmpfs is made read-only afterwards because it starts out writable.
        if (QFileInfo(secret).isDir())
            out << QStringLiteral("--tmpfs") << secret << QStringLiteral("--remount-ro") << secret;
        else
            out << QStringLiteral("--ro-bind") << QStringLiteral("/dev/null") << secret;
    }
    out << kernelFolders();
    return out;
}

QStringList probeArguments()
{
    QStringList out = systemArguments();
    // The probe uses the full set of system mounts, so it fails when any of them cannot be made,
    // not only when namespaces are refused. The f keeps zsh from reading the user's startup files.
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
    // Placed before the working folders so that one lying under /tmp is mounted on top of the
    // empty folder and stays visible.
    out << QStringLiteral("--tmpfs") << QString::fromLatin1(kScratch);
    QList<std::pair<QString, QStringList>> folders;
    for (const QString& path : view.writable)
        folders.append({path, {QStringLiteral("--bind"), path, path}});
    // Reads fall through to the real folder while writes and deletions land in upper, so the
    // folder on disk stays unchanged.
    for (const ScopedView::Overlay& overlay : view.overlays)
        folders.append({overlay.folder,
                        {QStringLiteral("--overlay-src"), overlay.folder, QStringLiteral("--overlay"), overlay.upper, overlay.work, overlay.folder}});
    // Writable folders and overlays are sorted together because either may lie inside the other.
    // With an overlay on /w/p and a writable /w/p/out, the depths 2 and 3 put the overlay first;
    // the other way round it would hide the writable folder.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return depth(a.first) < depth(b.first); });
    // Inside this loop arguments means the mount options of one entry and hides the parameter of
    // the same name, which is appended at the end.
    for (const auto& [path, arguments] : folders)
        out << arguments;
    // Over the working folders, outer entries before those inside them.
    QList<std::pair<QString, QStringList>> covers;
    const auto bind = [](const QString& source, const QString& target) { return QStringList{QStringLiteral("--ro-bind"), source, target}; };
    // The mask is the overlay's top layer: its empty files are read in place of the folder's own.
    for (const ScopedView::Mask& mask : view.masks)
        covers.append({mask.folder,
                       {QStringLiteral("--overlay-src"), mask.folder, QStringLiteral("--overlay-src"), mask.mask, QStringLiteral("--ro-overlay"), mask.folder}});
    for (const QString& path : view.hiddenFolders)
        covers.append({path, bind(view.emptyFolder, path)});
    for (const QString& path : view.hiddenFiles)
        covers.append({path, bind(view.emptyFile, path)});
    // bwrap takes the source from the host's file system, so this shows the real entry and not the
    // overlay's copy of it.
    for (const QString& path : view.readOnly)
        covers.append({path, bind(path, path)});
    // A read-only /w/.git (depth 2) goes before a hidden /w/.git/config (depth 3), so the file
    // stays covered. Equal depths keep the order of the lists above: a path both hidden and
    // read-only ends up read-only and visible.
    std::stable_sort(covers.begin(), covers.end(), [](const auto& a, const auto& b) { return depth(a.first) < depth(b.first); });
    for (const auto& [target, arguments] : covers)
        out << arguments;
    // The empty root the binds hang on takes no writes either: a write outside them is refused, not kept privately.
    out << QStringLiteral("--remount-ro") << QStringLiteral("/");
    // bwrap ends its own options at the first word that is not one, so program must follow the
    // last option and everything after it reaches the program untouched.
    out << QStringLiteral("--chdir") << view.cwd << program;
    out.append(arguments);
    return out;
}

const QStringList& privateFolders()
{
    // /tmp belongs here for a further reason: scopedArguments() mounts its empty scratch folder
    // after the toolchains, so a toolchain below it would disappear.
    static const QStringList list{QString::fromLatin1(kScratch), QStringLiteral("/var/tmp"), QStringLiteral("/run"),
                                  QStringLiteral("/var/run"), QStringLiteral("/proc"), QStringLiteral("/dev")};
    return list;
}

QStringList etcSecrets()
{
    QStringList out;
    const auto add = [&](const QString& path) {
        // Only what is there as itself: a link's own place is not covered by a bind onto it.
        struct stat info {};
        // Absent names are dropped because bwrap would have to create the mount point, which fails
        // in an /etc already bound read-only and would stop the whole launch.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
            out.append(path);
    };
    for (const char* name : {"/etc/shadow", "/etc/shadow-", "/etc/gshadow", "/etc/gshadow-", "/etc/security/opasswd", "/etc/ssl/private"})
        add(QString::fromLatin1(name));
    // The host keys' private halves; the .pub files stay.
    for (const QString& name : QDir(QStringLiteral("/etc/ssh")).entryList({QStringLiteral("ssh_host_*key")}, QDir::Files | QDir::System))
        add(QStringLiteral("/etc/ssh/") + name);
    return out;
}

QStringList homes()
{
    static std::mutex lock;
    QStringList out{QStringLiteral("/root"), QStringLiteral("/home")};
    {
        // getpwent walks the account database with one cursor for the whole process; the lock
        // keeps two calls of this function from taking entries from each other.
        const std::lock_guard guard(lock);
        ::setpwent();
        while (const passwd* account = ::getpwent()) {
            if ((account->pw_uid == 0 || account->pw_uid >= 1000) && account->pw_uid != 65534 && account->pw_dir)
                out.append(QFile::decodeName(account->pw_dir));
        }
        ::endpwent();
    }
    QStringList found;
    for (const QString& home : out) {
        // Links are resolved so that the homes compare with canonical folders later: a /home
        // leading to /var/home is listed as /var/home. A home that does not exist resolves to
        // nothing and is dropped, and root's usual /root, met twice, is kept once.
        const QString resolved = QFileInfo(home).canonicalFilePath();
        // An account whose home is the root or a system folder has no home of its own to keep.
        if (!resolved.isEmpty() && resolved != u"/" && !found.contains(resolved) &&
            std::none_of(systemFolders().begin(), systemFolders().end(), [&](const QString& system) { return within(resolved, system); }))
            found.append(resolved);
    }
    return found;
}

Withheld withheld(const QString& home, const QStringList& workingFolders, const QString& appState, const QStringList& projects)
{
    // cleanPath only tidies the text and follows no links, so home has to arrive canonical, as do
    // the other paths.
    return Withheld{QDir::cleanPath(home), homes(), privateFolders(), workingFolders, appState, projects};
}

bool isToolchainCredential(const QString& name)
{
    return toolchaincredentials::isCredentialName(name);
}

namespace {

// Why folder (canonical) is not shown, or empty when it may be.
QString whyLeftOut(const QString& folder, const Withheld& withheld)
{
    // Asks whether showing folder would expose place, the opposite direction to asking whether
    // folder lies inside it. An empty place stands for none.
    const auto holds = [&](const QString& place) { return !place.isEmpty() && within(place, folder); };
    const auto holdsAny = [&](const QStringList& places) { return std::any_of(places.begin(), places.end(), holds); };
    if (folder == u"/")
        return QStringLiteral("是根目录");
    // Both directions are checked: /run/x lies in a private folder, while /var is refused by the
    // next test because it holds /var/tmp.
    if (std::any_of(withheld.privateFolders.begin(), withheld.privateFolders.end(), [&](const QString& p) { return within(folder, p); }))
        return QStringLiteral("位于临时或运行时目录");
    if (holdsAny(withheld.privateFolders))
        return QStringLiteral("包含临时或运行时目录");
    // Only holding a home is refused, so a toolchain inside one, such as /home/u/.cargo/bin,
    // passes this test while /home/u and /home do not.
    if (holds(withheld.home) || holdsAny(withheld.homes))
        return QStringLiteral("是主目录或包含主目录");
    // What the user keeps there are scripts of their own, often with the tokens they use; no toolchain installs there alone.
    for (const char* scripts : {"/bin", "/.local/bin"}) {
        const QString named = withheld.home + QString::fromLatin1(scripts);
        // folder is canonical, so when ~/bin is itself a link only the resolved name can match.
        if (!withheld.home.isEmpty() && (folder == named || folder == QFileInfo(named).canonicalFilePath()))
            return QStringLiteral("是用户自己的脚本目录");
    }
    // A folder inside a working folder passes: with /w as the working folder, /w/venv/bin is
    // allowed but a parent of /w is not.
    if (holdsAny(withheld.workingFolders))
        return QStringLiteral("包含工作目录");
    // A project inside a working folder is seen through that folder's layer; any other is not the run's.
    for (const QString& project : withheld.projects) {
        const bool seenThroughLayer = std::any_of(withheld.workingFolders.begin(), withheld.workingFolders.end(),
                                                  [&](const QString& working) { return within(project, working); });
        if (!seenThroughLayer && holds(project))
            return QStringLiteral("包含其他项目");
    }
    if (!withheld.appState.isEmpty() && (holds(withheld.appState) || within(folder, withheld.appState)))
        return QStringLiteral("位于或包含应用的数据目录");
    // The question is put for a made-up entry inside folder, so that folder itself counts among
    // the parents of the path being judged.
    if (sensitivepath::isSensitive(folder + QStringLiteral("/-")))
        return QStringLiteral("位于敏感目录中");
    return {};
}

// The folders a shim needs beside its own: rustup's toolchains, pyenv's root, nvm's version.
void addShimFolders(const QString& folder, const Withheld& withheld, Toolchains& out, QStringList& shown)
{
    // Judged where it leads: a .rustup beside .cargo/bin may be a link anywhere.
    const auto show = [&](const QString& path) -> std::optional<QString> {
        const QString real = QFileInfo(path).canonicalFilePath();
        // An extra folder that is missing or refused is dropped without an entry in leftOut, since
        // the PATH entry it belongs to is still shown.
        if (real.isEmpty() || !QFileInfo(real).isDir() || !whyLeftOut(real, withheld).isEmpty())
            return std::nullopt;
        if (!shown.contains(real))
            shown.append(real);
        // Returned even when the folder was already listed, so the variable is still set. It is
        // the resolved path because a link's own place is not bound inside.
        return real;
    };
    // /home/u/.cargo/bin leads to /home/u/.rustup: the shims lie in the first, the toolchains they
    // start in the second.
    if (folder.endsWith(QStringLiteral("/.cargo/bin"))) {
        const QString rustup = folder.chopped(int(qstrlen("/.cargo/bin"))) + QStringLiteral("/.rustup");
        if (const std::optional<QString> real = show(rustup))
            out.environment.insert(QStringLiteral("RUSTUP_HOME"), *real);
    }
    if (const qsizetype at = folder.indexOf(QStringLiteral("/.pyenv/")); at >= 0) {
        // For /home/u/.pyenv/shims the match is at 7 and the name is 7 long, which leaves
        // /home/u/.pyenv.
        const QString root = folder.left(at + int(qstrlen("/.pyenv")));
        if (const std::optional<QString> real = show(root))
            out.environment.insert(QStringLiteral("PYENV_ROOT"), *real);
    }
    // Only .nvm/versions/<kind>/<version>/bin shows its version folder.
    if (const qsizetype at = folder.indexOf(QStringLiteral("/.nvm/versions/")); at >= 0 && folder.endsWith(QStringLiteral("/bin")) &&
        folder.count(u'/') == folder.left(at).count(u'/') + 5)
        show(folder.section(u'/', 0, -2));
}

}  // namespace

// Works in three passes: judge each PATH entry and collect folders, drop those nested in another,
// then keep only folders whose credentials could be listed. The nesting pass comes before the
// search so that no tree is searched again for a folder inside it.
Toolchains toolchains(const QString& path, const Withheld& withheld)
{
    Toolchains out;
    QStringList shown;
    // Empty parts are skipped, so the shell's reading of an empty PATH entry as the current folder
    // does not apply here.
    for (const QString& entry : path.split(u':', Qt::SkipEmptyParts)) {
        if (!entry.startsWith(u'/')) {
            out.leftOut.append({entry, QStringLiteral("不是绝对路径")});
            continue;
        }
        const QString resolved = QFileInfo(entry).canonicalFilePath();
        if (resolved.isEmpty() || !QFileInfo(resolved).isDir())
            continue;
        // Already visible through systemArguments(), /usr/local/bin for example, so it needs
        // neither a bind nor a note in leftOut.
        if (std::any_of(systemFolders().begin(), systemFolders().end(), [&](const QString& system) { return within(resolved, system); }))
            continue;
        if (const QString why = whyLeftOut(resolved, withheld); !why.isEmpty()) {
            out.leftOut.append({entry, why});
            continue;
        }
        // A toolchain's own folder below /opt is shown whole, when it may be; anything else as the entry itself.
        QString folder = resolved.startsWith(QStringLiteral("/opt/")) ? resolved.section(u'/', 0, 2) : resolved;
        // /opt/go/bin is widened to /opt/go, which may break a rule the entry itself does not,
        // such as holding another project. The entry has already passed, so it is the fallback.
        if (!whyLeftOut(folder, withheld).isEmpty())
            folder = resolved;
        if (!shown.contains(folder))
            shown.append(folder);
        // Gets the resolved entry and not the widened folder because the shim patterns look at the
        // end of the path: /home/u/.nvm/versions/node/v20/bin adds the folder v20 above it.
        addShimFolders(resolved, withheld, out, shown);
    }
    // A folder inside another already shown adds nothing.
    for (const QString& folder : shown) {
        // With /opt/go and /opt/go/bin both listed, only the first remains. Dropping one never
        // loses both, as shown holds no path twice.
        if (!std::any_of(shown.begin(), shown.end(), [&](const QString& other) { return other != folder && within(folder, other); }))
            out.folders.append(folder);
    }
    // A folder whose credentials cannot all be found is not shown.
    QStringList vouched;
    for (const QString& folder : std::as_const(out.folders)) {
        const std::optional<toolchaincredentials::Found> found = toolchaincredentials::find(folder);
        // No result means that the search gave up, which differs from a search that found nothing:
        // the latter keeps the folder with no covers.
        if (!found) {
            out.leftOut.append({folder, QStringLiteral("条目过多，无法核对其中的凭据")});
            continue;
        }
        vouched.append(folder);
        out.coveredFolders += found->folders;
        out.coveredFiles += found->files;
    }
    out.folders = vouched;
    return out;
}

QMap<QString, QString> environment(const QMap<QString, QString>& inherited, const QString& path)
{
    // A list of what passes rather than of what is removed, so a variable nobody thought of stays
    // outside. A name added here reaches every command given this environment, with its value
    // unchanged.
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
        // Looked up by presence, so a variable set to an empty value is handed on as empty instead
        // of being dropped.
        if (const auto it = inherited.constFind(name); it != inherited.cend())
            out.insert(name, *it);
    }
    for (auto it = inherited.cbegin(); it != inherited.cend(); ++it) {
        if (it.key().startsWith(QStringLiteral("LC_")))
            out.insert(it.key(), it.value());
    }
    // Gives programs a UTF-8 locale when the app has no LANG; an inherited LANG is kept, even an
    // empty one.
    if (!out.contains(QStringLiteral("LANG")))
        out.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    out.insert(QStringLiteral("PATH"), path);
    // The real home is not mounted, so programs that write caches or settings there need a folder
    // that exists and takes writes.
    out.insert(QStringLiteral("HOME"), QString::fromLatin1(kScratch));
    out.insert(QStringLiteral("TMPDIR"), QString::fromLatin1(kScratch));
    return out;
}

}  // namespace commandsandbox
