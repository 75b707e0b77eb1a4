#include "files/LandingRule.h"

#include "base/RawName.h"
#include "base/SensitivePath.h"
#include "platform/AppPaths.h"
#include "platform/ChildProcess.h"
#include "platform/CommandSandbox.h"
#include "platform/ShellPath.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <climits>
#include <cstdlib>

namespace landingrule {

namespace {

constexpr int kMaxLinks = 40;

QList<QByteArray> parts(const QByteArray& path)
{
    QList<QByteArray> out;
    for (const QByteArray& part : path.split('/'))
        if (!part.isEmpty())
            out.append(part);
    return out;
}

QByteArray joined(const QList<QByteArray>& list)
{
    QByteArray out;
    for (const QByteArray& part : list)
        out += (out.isEmpty() ? QByteArray() : QByteArray("/")) + part;
    return out;
}

QByteArray parentOf(const QByteArray& relative)
{
    const qsizetype slash = relative.lastIndexOf('/');
    return slash < 0 ? QByteArray() : relative.left(slash);
}

QByteArray child(const QByteArray& folder, const char* name)
{
    return folder.isEmpty() ? QByteArray(name) : folder + '/' + name;
}

// The part of an absolute target below top, or nullopt when it lies elsewhere.
std::optional<QList<QByteArray>> below(const QByteArray& top, const QByteArray& target)
{
    const QList<QByteArray> root = parts(top);
    const QList<QByteArray> path = parts(target);
    if (path.size() < root.size() || !std::equal(root.begin(), root.end(), path.begin()))
        return std::nullopt;
    return path.mid(root.size());
}

// An absolute link into the system's own programs and libraries, as a virtual
// environment's interpreter is: nothing the user writes to lies there.
bool intoSystem(const QByteArray& target)
{
    if (!target.startsWith('/') || target.contains("/../") || target.endsWith("/.."))
        return false;
    for (const char* tree : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/"}) {
        if (target.startsWith(tree))
            return true;
    }
    return false;
}

QString canonical(const QString& place)
{
    char buffer[PATH_MAX];
    const QByteArray bytes = rawname::encoded(place);
    return ::realpath(bytes.constData(), buffer) ? rawname::decoded(buffer) : place;
}

// The folders the home's dot-entries lead into, by the entry's name: a link to a folder that
// folder, to a file the file's folder; none that is the home or holds it.
QList<std::pair<QString, QString>> dotLinks(const QString& home)
{
    constexpr int kMaxNames = 100000;
    QList<std::pair<QString, QString>> out;
    const QByteArray root = rawname::encoded(home);
    DIR* listing = ::opendir(root.constData());
    if (!listing)
        return out;
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    int names = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (++names > kMaxNames)
            break;
        const QByteArray name(entry->d_name);
        if (!name.startsWith('.') || name == "." || name == "..")
            continue;
        const QByteArray path = root + '/' + name;
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            continue;
        char buffer[PATH_MAX];
        if (!::realpath(path.constData(), buffer) || ::stat(buffer, &info) != 0)
            continue;
        QString folder = rawname::decoded(buffer);
        if (!S_ISDIR(info.st_mode))
            folder = folder.section(u'/', 0, -2);
        if (folder.isEmpty() || folder == u"/" || home == folder || home.startsWith(folder + u'/'))
            continue;
        out.append({rawname::decoded(name), folder});
    }
    return out;
}

// An absolute link into a toolchain shown to the run (read-only to it) that
// leads to a file there now, as a virtual environment's interpreter from
// pyenv does: it lands as a link into the system's folders does. Not one to
// a folder, nor one that leaves the toolchains on its way.
bool intoToolchain(const QByteArray& target, const QStringList& toolchains)
{
    if (!target.startsWith('/') || target.contains("/../") || target.endsWith("/..") || target.contains("/./"))
        return false;
    const auto inside = [&](const QByteArray& path) {
        return std::any_of(toolchains.begin(), toolchains.end(), [&](const QString& toolchain) {
            const std::optional<QList<QByteArray>> rest = below(rawname::encoded(toolchain), path);
            return rest && !rest->isEmpty();
        });
    };
    if (!inside(target))
        return false;
    char buffer[PATH_MAX];
    struct stat info {};
    if (!::realpath(target.constData(), buffer) || ::stat(buffer, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Nor one to a credential the run was shown covered.
    const QByteArray real(buffer);
    if (sensitivepath::isSensitive(rawname::decoded(real)) || commandsandbox::isToolchainCredential(rawname::decoded(real.mid(real.lastIndexOf('/') + 1))))
        return false;
    return inside(real) || intoSystem(real);
}

// Whether relative is or lies below what Python, importing from folder, takes for a module or package.
bool takenForModule(const QByteArray& folder, const QByteArray& relative)
{
    if (!folder.isEmpty() && !relative.startsWith(folder + '/'))
        return false;
    const QByteArrayList names = relative.mid(folder.isEmpty() ? 0 : folder.size() + 1).split('/');
    const QByteArray& name = names.first();
    return name.endsWith(".py") || name.endsWith(".pyc") || name.endsWith(".so") || (names.size() > 1 && names[1].startsWith("__init__."));
}

}  // namespace

std::optional<QByteArray> resolve(const View& view, const QByteArray& top, const QByteArray& relative, const QByteArray& target,
                                  const QStringList& toolchains)
{
    QList<QByteArray> done = parts(parentOf(relative));
    QList<QByteArray> pending;
    int links = 0;
    std::optional<QByteArray> system;  // where a link into the system's folders leads
    const auto follow = [&](const QByteArray& text) {
        if (text.startsWith('/')) {
            const std::optional<QList<QByteArray>> inside = below(top, text);
            if (!inside) {
                if (pending.contains(".."))
                    return false;
                const QByteArray whole = joined(parts(text) + pending);
                if (!intoSystem(text) && !intoToolchain('/' + whole, toolchains))
                    return false;
                system = whole;
                pending.clear();
                return true;
            }
            done.clear();
            pending = *inside + pending;
        } else {
            pending = parts(text) + pending;
        }
        return true;
    };
    if (target.isEmpty() || !follow(target))
        return std::nullopt;
    if (system)
        return '/' + *system;
    bool missing = false;  // past a name that is no folder: the rest is read as written
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part == ".")
            continue;
        if (part == "..") {
            // Back out of a name that is not there yet: what it becomes later decides where this leads.
            if (missing || done.isEmpty())
                return std::nullopt;
            done.removeLast();
            continue;
        }
        done.append(part);
        if (missing)
            continue;
        const Entry entry = view.entry(joined(done), false);
        if (entry.kind == Entry::Kind::link) {
            if (++links > kMaxLinks)
                return std::nullopt;
            done.removeLast();
            if (!follow(entry.target))
                return std::nullopt;
            if (system)
                return '/' + *system;
        } else if (entry.kind != Entry::Kind::folder) {
            missing = true;
        }
    }
    return joined(done);
}

bool laidOutAsRepository(const View& view, const QByteArray& folder)
{
    // Judged by its shape, not by whether git would read it now: what HEAD holds may be completed or spelled
    // another way later, and git takes more spellings than any check here would know.
    const auto present = [&](const char* name) { return view.entry(child(folder, name), false).kind != Entry::Kind::none; };
    return present("HEAD") && (present("commondir") || (present("objects") && present("refs")));
}

QList<Refusal> judge(const View& view, const QByteArray& top, const QList<QByteArray>& links,
                     const QList<QByteArray>& folders, const std::function<Entry::Kind(const QByteArray&)>& before,
                     const QStringList& toolchains)
{
    QList<Refusal> refused;
    for (const QByteArray& link : links) {
        const Entry::Kind was = before(link);
        if (was != Entry::Kind::none && was != Entry::Kind::link) {
            refused.append({link, linkReplacesReason()});
            continue;
        }
        const Entry made = view.entry(link, false);
        if (made.kind == Entry::Kind::link && !resolve(view, top, link, made.target, toolchains))
            refused.append({link, linkOutsideReason()});
    }
    // Every folder touched and each one above it, up to the top.
    QList<QByteArray> judged;
    QSet<QByteArray> seen;
    for (QByteArray folder : folders) {
        for (;;) {
            if (seen.contains(folder))
                break;
            seen.insert(folder);
            judged.append(folder);
            if (folder.isEmpty())
                break;
            folder = parentOf(folder);
        }
    }
    if (!seen.contains(QByteArray()))
        judged.append(QByteArray());
    for (const QByteArray& folder : judged) {
        if (view.entry(folder, false).kind == Entry::Kind::folder && laidOutAsRepository(view, folder))
            refused.append({folder, repositoryReason()});
    }
    return refused;
}

std::optional<QString> guarded(const QList<Guard>& guards, const QByteArray& relative, bool container, bool whole)
{
    for (const Guard& guard : guards) {
        // Python follows a link, and a tree copied whole may hold a package.
        const bool inFolder = parentOf(relative) == guard.path && !relative.isEmpty();
        const bool atOrBelow = guard.importable ? takenForModule(guard.path, relative) || (whole && inFolder)
                                                : guard.path.isEmpty() || relative == guard.path || relative.startsWith(guard.path + '/');
        const bool above = relative.isEmpty() || guard.path.startsWith(relative + '/');
        if (atOrBelow || (above && !container))
            return guard.reason;
    }
    return std::nullopt;
}

QString hooksReason()
{
    return QStringLiteral("位于 Git 的钩子目录中");
}

QString includedReason()
{
    return QStringLiteral("Git 会把它当作配置读取");
}

QString programReason(const QString& key)
{
    return QStringLiteral("Git 配置 ") + key + QStringLiteral(" 会运行它");
}

QString importReason(const QString& key)
{
    return QStringLiteral("Git 配置 ") + key + QStringLiteral(" 运行的 Python 会从这里导入它");
}

QString configurationUnreadReason(const QString& why)
{
    return QStringLiteral("无法读取仓库的 Git 配置：") + why;
}

QString linkOutsideReason()
{
    return QStringLiteral("链接指向工作目录之外");
}

QString linkReplacesReason()
{
    return QStringLiteral("以链接替换了已有的文件或目录");
}

QString repositoryReason()
{
    return QStringLiteral("布局为 Git 仓库");
}

std::optional<QString> forbiddenPlace(const QString& path, bool holding)
{
    const auto within = [](const QString& inner, const QString& outer) {
        return inner == outer || outer == u"/" || inner.startsWith(outer + u'/');
    };
    const QString home = canonical(apppaths::home());
    const QList<std::pair<QString, QString>> trees{
        {canonical(apppaths::configHome()), QStringLiteral("位于用户主目录的 .config 中")},
        {QStringLiteral("/etc"), QStringLiteral("位于 /etc 中")},
    };
    for (const auto& [tree, why] : trees) {
        if (within(path, tree) || (holding && within(tree, path)))
            return why;
    }
    // The home's dot-folders, where what the user's programs read at their start lies.
    if (home != u"/") {
        if (path.startsWith(home + u'/')) {
            const QString first = path.mid(home.size() + 1).section(u'/', 0, 0);
            if (first.startsWith(u'.'))
                return QStringLiteral("位于用户主目录的 ") + first + QStringLiteral(" 中");
        }
        if (holding && within(home, path))
            return QStringLiteral("包含用户主目录的点目录");
        for (const auto& [name, folder] : dotLinks(home)) {
            if (within(path, folder) || (holding && within(folder, path)))
                return QStringLiteral("位于用户主目录的 ") + name + QStringLiteral(" 链接到的目录中");
        }
    }
    // A folder on PATH, the app's own or as the user's shells build it: what lands in it (not below it) runs by its name.
    QStringList search = currentEnvironment().value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    search += shellpath::folders();
    search += shellpath::userProgramFolders(home);
    search.append(QStringLiteral("/usr/local/bin"));
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    for (const QString& entry : search) {
        if (!entry.startsWith(u'/'))
            continue;
        const QString folder = canonical(entry);
        // A run's working folder (holding) writes in itself and below; a file lands in its parent.
        if (holding ? folder != u"/" && within(folder, path) : path == folder || parent == folder)
            return QStringLiteral("位于 PATH 目录中：") + folder;
    }
    return std::nullopt;
}

}  // namespace landingrule
