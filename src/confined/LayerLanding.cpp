#include "confined/LayerLanding.h"

#include "confined/ConfinedTree.h"
#include "confined/TreeRemoval.h"
#include "files/CargoConfigFiles.h"
#include "files/CargoConfigTree.h"
#include "files/CorepackEnvFiles.h"
#include "files/DirenvLoads.h"
#include "files/LandingRule.h"
#include "files/PnpmHookFiles.h"
#include "files/PnpmWorkspaceFiles.h"
#include "files/PythonStartModules.h"
#include "files/ShadowedCommands.h"
#include "files/ToolchainFiles.h"
#include "files/VirtualEnvironments.h"
#include "files/YarnConfigFiles.h"
#include "files/YarnPluginFiles.h"
#include "projects/process/DirectoryHandle.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <dirent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace layerlanding {

namespace {

using landingrule::Entry;

bool isWhiteout(const struct stat& info)
{
    return S_ISCHR(info.st_mode) && info.st_rdev == makedev(0, 0);
}

bool isOpaque(int fd)
{
    for (const char* name : {"user.overlay.opaque", "trusted.overlay.opaque"}) {
        char value[8] = {};
        if (::fgetxattr(fd, name, value, sizeof value) > 0 && value[0] == 'y')
            return true;
    }
    return false;
}

// A folder below dir, opened up for the look when the run closed it and closed again.
int openFolder(int dir, const char* name)
{
    int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 && errno == EACCES && ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
        ::fchmodat(dir, name, 0700, 0) == 0) {
        fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::fchmodat(dir, name, info.st_mode & 07777, 0);
    }
    return fd;
}

// The folders of the layer the look opened up, by path, with the modes the run left them.
using Opened = QList<std::pair<QByteArray, mode_t>>;

// A folder of the layer (at path), opened up to its owner for the whole look when the run left it closed to them:
// listed or searched while closed, what it holds would not be seen.
int openLayerFolder(int dir, const char* name, const QByteArray& path, Opened& opened)
{
    int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        if (errno != EACCES || ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            ::fchmodat(dir, name, (info.st_mode & 07777) | 0700, 0) != 0)
            return -1;
        opened.append({path, info.st_mode & 07777});
        return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (::fstat(fd, &info) == 0 && (info.st_mode & 0500) != 0500 && ::fchmod(fd, (info.st_mode & 07777) | 0700) == 0)
        opened.append({path, info.st_mode & 07777});
    return fd;
}

// The folders opened up get back the modes the run left, the deepest first (their folders are still open).
void closeAgain(int layer, const Opened& opened)
{
    for (auto it = opened.crbegin(); it != opened.crend(); ++it) {
        DirectoryHandle dir(::dup(layer));
        for (const QByteArray& name : it->first.split('/')) {
            if (!dir.isOpen())
                break;
            dir = DirectoryHandle(::openat(dir.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (dir.isOpen())
            ::fchmod(dir.fd(), it->second);
    }
}

Entry describe(int dir, const char* name, const struct stat& info, bool withHead)
{
    Entry entry;
    if (S_ISDIR(info.st_mode)) {
        entry.kind = Entry::Kind::folder;
    } else if (S_ISLNK(info.st_mode)) {
        entry.kind = Entry::Kind::link;
        QByteArray target(4096, '\0');
        const ssize_t size = ::readlinkat(dir, name, target.data(), size_t(target.size()));
        entry.target = size > 0 ? target.left(size) : QByteArray();
    } else if (S_ISREG(info.st_mode)) {
        entry.kind = Entry::Kind::file;
        if (withHead) {
            const DirectoryHandle file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            char buffer[64];
            const ssize_t got = file.isOpen() ? ::read(file.fd(), buffer, sizeof buffer) : -1;
            // A file the run closed: what it holds is not known here, so it counts as a head.
            entry.head = got > 0 ? QByteArray(buffer, got) : file.isOpen() ? QByteArray() : QByteArray("ref:");
        }
    } else {
        entry.kind = Entry::Kind::other;
    }
    return entry;
}

class Layered : public landingrule::View {
public:
    Layered(int layer, int real) : m_layer(layer), m_real(real) {}

    Entry entry(const QByteArray& relative, bool withHead) const override
    {
        if (relative.isEmpty())
            return {Entry::Kind::folder, {}, {}};
        const QList<QByteArray> names = relative.split('/');
        const qsizetype folders = names.size() - 1;
        // The folders on the way that the last looks reached are taken again, as they were found then.
        qsizetype from = 0;
        while (from < qsizetype(m_way.size()) && from < folders && m_way[size_t(from)].name == names[from])
            ++from;
        m_way.resize(size_t(from));
        int layer = from ? m_way.back().layer.fd() : m_layer;
        int real = from ? m_way.back().real.fd() : m_real;
        // Past the folders kept, the walk goes on with descriptors of its own.
        DirectoryHandle deeperLayer;
        DirectoryHandle deeperReal;
        for (qsizetype i = from; i < folders; ++i) {
            const char* name = names[i].constData();
            struct stat above {};
            struct stat below {};
            const bool inLayer = layer >= 0 && ::fstatat(layer, name, &above, AT_SYMLINK_NOFOLLOW) == 0;
            const bool inReal = real >= 0 && ::fstatat(real, name, &below, AT_SYMLINK_NOFOLLOW) == 0;
            DirectoryHandle nextLayer;
            DirectoryHandle nextReal;
            if (inLayer) {
                if (isWhiteout(above) || !S_ISDIR(above.st_mode))
                    return {};
                nextLayer = DirectoryHandle(openFolder(layer, name));
                const bool merged = nextLayer.isOpen() && !isOpaque(nextLayer.fd()) && inReal && S_ISDIR(below.st_mode);
                if (merged)
                    nextReal = DirectoryHandle(openFolder(real, name));
            } else {
                if (!inReal || !S_ISDIR(below.st_mode))
                    return {};
                nextReal = DirectoryHandle(openFolder(real, name));
            }
            layer = nextLayer.fd();
            real = nextReal.fd();
            if (m_way.size() < kKeptFolders && qsizetype(m_way.size()) == i) {
                m_way.push_back(Folder{names[i], std::move(nextLayer), std::move(nextReal)});
            } else {
                deeperLayer = std::move(nextLayer);
                deeperReal = std::move(nextReal);
            }
        }
        const char* name = names.last().constData();
        struct stat above {};
        struct stat below {};
        if (layer >= 0 && ::fstatat(layer, name, &above, AT_SYMLINK_NOFOLLOW) == 0)
            return isWhiteout(above) ? Entry{} : describe(layer, name, above, withHead);
        if (real >= 0 && ::fstatat(real, name, &below, AT_SYMLINK_NOFOLLOW) == 0)
            return describe(real, name, below, withHead);
        return {};
    }

private:
    // A folder on the way as found in the layer and in the working folder (either may be missing).
    struct Folder {
        QByteArray name;
        DirectoryHandle layer;
        DirectoryHandle real;
    };
    static constexpr size_t kKeptFolders = 32;

    int m_layer;
    int m_real;
    // The folders from the top that the last look went through, at most kKeptFolders deep.
    mutable std::vector<Folder> m_way;
};

// An executable file or a link left at relative where a relative PATH entry has the shell take it for a command.
std::optional<QString> shadowing(int dir, const QByteArray& name, const QByteArray& top, const QByteArray& relative,
                                 const landingrule::View& view, const ShadowedCommands& shadows)
{
    const QByteArray place = relative.isEmpty() ? top : top + '/' + relative;
    std::optional<QString> why = shadows.reason(place, name);
    if (why && !relative.isEmpty() && ShadowedCommands::toolsOwn(view, relative))
        why = shadows.reason(place, name, true);
    struct stat info {};
    if (!why || ::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && (info.st_mode & 0111)) ? why : std::nullopt;
}

// What the walk of the layer gathers.
struct Collected {
    QByteArray top;
    ShadowedCommands shadows;
    const landingrule::View* view = nullptr;
    QList<QByteArray> folders;
    QList<QByteArray> links;
    QHash<QByteArray, QString> refused;  // what guards refuse (not judged further)
    qsizetype changes = 0;               // entries that are no folder, at any depth
    Opened opened;                       // the folders the run closed, opened up for the look
    QList<std::pair<QByteArray, QByteArray>> toolchains;  // rustup's toolchain files, by path, with their text
    QList<std::pair<QByteArray, QByteArray>> cargoConfigs;  // cargo's configuration files, by path, with their text
    QList<std::pair<QByteArray, std::optional<QByteArray>>> yarnConfigs;  // yarn's, by path, with their text (none for a link)
    QList<std::pair<QByteArray, std::optional<QByteArray>>> corepackEnvs;  // corepack's settings, by path, with their text
    QList<std::pair<QByteArray, std::optional<QByteArray>>> pnpmWorkspaces;  // pnpm's workspace files, by path, with their text
    QList<QByteArray> landing;  // the files and links judged, by path
    QList<std::pair<QByteArray, QByteArray>> modules;       // the modules at the top Python would take, by path, with their name
    QList<std::pair<QByteArray, QByteArray>> inEnvironments;  // what lies in a virtual environment, by path, with its folder
    // The other ".toml" files, by path, with their text (nullopt for a link).
    struct CargoCandidate {
        QByteArray path;
        std::optional<QByteArray> text;
    };
    QList<CargoCandidate> cargoCandidates;
};

// Which candidates the user's cargo reads as configuration, run at the top or in any folder below it.
void judgeCargoCandidates(Collected& out)
{
    if (out.cargoCandidates.isEmpty())
        return;
    QList<QByteArray> paths;
    for (const Collected::CargoCandidate& candidate : std::as_const(out.cargoCandidates))
        paths.append(out.top + '/' + candidate.path);
    const QString top = QFile::decodeName(out.top);
    const QSet<QByteArray> read = cargoconfigtree::read(top, {{top, paths}});
    for (const Collected::CargoCandidate& candidate : std::as_const(out.cargoCandidates)) {
        if (!read.contains(out.top + '/' + candidate.path))
            continue;
        if (candidate.text)
            out.cargoConfigs.append({candidate.path, *candidate.text});
        else if (const std::optional<QString> why = cargoconfigfiles::refusal(std::nullopt))
            out.refused.insert(candidate.path, *why);
    }
}

// The whole text of a file of the layer a tool reads, up to limit; nullopt past it or unread.
std::optional<QByteArray> wholeText(int dir, const char* name, qsizetype limit)
{
    const DirectoryHandle file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.isOpen() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit)
        return std::nullopt;
    QByteArray text(qsizetype(info.st_size), '\0');
    qsizetype got = 0;
    while (got < text.size()) {
        const ssize_t read = ::read(file.fd(), text.data() + got, size_t(text.size() - got));
        if (read <= 0)
            return std::nullopt;
        got += read;
    }
    return text;
}

// The layer below relative; judged false below what guards refuse, where entries are only counted; environment
// the virtual environment relative lies in, when it does.
void collect(int dir, const QByteArray& relative, int depth, const QList<landingrule::Guard>& guards, bool judged, Collected& out,
             const QByteArray& environment = {})
{
    if (depth > ConfinedTree::kMaxDepth)
        return;
    for (const treeremoval::Named& entry : treeremoval::typedNamesIn(dir)) {
        const QByteArray& name = entry.name;
        const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
        // The listing tells the type; asked of the entry only where it does not.
        struct stat info {};
        if (entry.type == DT_UNKNOWN && ::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool isFolder = entry.type == DT_UNKNOWN ? S_ISDIR(info.st_mode) : entry.type == DT_DIR;
        const bool isLink = entry.type == DT_UNKNOWN ? S_ISLNK(info.st_mode) : entry.type == DT_LNK;
        if (!isFolder)
            ++out.changes;
        DirectoryHandle folder;
        if (isFolder)
            folder = DirectoryHandle(openLayerFolder(dir, name.constData(), path, out.opened));
        bool judgedHere = judged;
        if (judged && !guards.isEmpty()) {
            // A folder the run made or merged is a container: what it holds is judged one by one.
            const bool container = isFolder && folder.isOpen() && !isOpaque(folder.fd());
            if (const std::optional<QString> why = landingrule::guarded(guards, path, container, isLink)) {
                out.refused.insert(path, *why);
                judgedHere = false;
            }
        }
        if (judgedHere && !isFolder && !environment.isEmpty())
            out.inEnvironments.append({path, environment});
        if (judgedHere && !isFolder && !out.shadows.isEmpty()) {
            if (const std::optional<QString> why = shadowing(dir, name, out.top, relative, *out.view, out.shadows)) {
                out.refused.insert(path, *why);
                judgedHere = false;
            }
        }
        if (judgedHere && !isFolder && toolchainfiles::named(name)) {
            // A link's text is another file's, which may change without being judged so.
            const std::optional<QByteArray> text = isLink ? std::nullopt : wholeText(dir, name.constData(), toolchainfiles::kMaxSize);
            if (text) {
                out.toolchains.append({path, *text});
            } else if (const std::optional<QString> why = toolchainfiles::refusal(name, std::nullopt)) {
                out.refused.insert(path, *why);
                judgedHere = false;
            }
        }
        // A removal (the layer's whiteout) leaves nothing cargo reads; a link's text is another file's.
        const bool removal = entry.type == DT_CHR || (entry.type == DT_UNKNOWN && isWhiteout(info));
        if (judgedHere && !isFolder && !removal && !cargoconfigfiles::named(path) && path.endsWith(".toml")) {
            // Asked of cargo once the walk is done: what the user's configuration includes.
            out.cargoCandidates.append({path, isLink ? std::nullopt : wholeText(dir, name.constData(), cargoconfigfiles::kMaxSize)});
        }
        if (judgedHere && !isFolder && !removal && yarnconfigfiles::named(name))
            out.yarnConfigs.append({path, isLink ? std::nullopt : wholeText(dir, name.constData(), yarnconfigfiles::kMaxSize)});
        if (judgedHere && !isFolder && !removal)
            out.landing.append(path);
        if (judgedHere && !isFolder && !removal && pnpmhookfiles::named(name)) {
            if (const std::optional<QString> why = pnpmhookfiles::refusal()) {
                out.refused.insert(path, *why);
                judgedHere = false;
            }
        }
        if (judgedHere && !isFolder && !removal && corepackenvfiles::named(name))
            out.corepackEnvs.append({path, isLink ? std::nullopt : wholeText(dir, name.constData(), corepackenvfiles::kMaxSize)});
        if (judgedHere && !isFolder && !removal && pnpmworkspacefiles::named(name))
            out.pnpmWorkspaces.append({path, isLink ? std::nullopt : wholeText(dir, name.constData(), pnpmworkspacefiles::kMaxSize)});
        if (judgedHere && !isFolder && !removal && cargoconfigfiles::named(path)) {
            const std::optional<QByteArray> text = isLink ? std::nullopt : wholeText(dir, name.constData(), cargoconfigfiles::kMaxSize);
            if (text) {
                out.cargoConfigs.append({path, *text});
            } else if (const std::optional<QString> why = cargoconfigfiles::refusal(std::nullopt)) {
                out.refused.insert(path, *why);
                judgedHere = false;
            }
        }
        if (judgedHere && !isFolder && !removal && depth <= 1) {
            if (const std::optional<QByteArray> module = pythonstartmodules::moduleName(path))
                out.modules.append({path, *module});
        }
        if (judgedHere && isLink && cargoconfigfiles::namesFolder(name)) {
            if (const std::optional<QString> why = cargoconfigfiles::refusal(std::nullopt)) {
                out.refused.insert(path, *why);
                judgedHere = false;
            }
        }
        if (judgedHere && isLink)
            out.links.append(path);
        if (judgedHere && isFolder)
            out.folders.append(path);
        if (folder.isOpen()) {
            const bool opensOne = environment.isEmpty() && judgedHere && virtualenvironments::laidOut(*out.view, path);
            collect(folder.fd(), path, depth + 1, guards, judgedHere, out, opensOne ? path : environment);
        }
    }
}

}  // namespace

QHash<QByteArray, QString> refusals(int layer, int real, const QByteArray& top, const QList<landingrule::Guard>& guards,
                                    const QStringList& toolchains, qsizetype* changes)
{
    const Layered view(layer, real);
    Collected walked{top, ShadowedCommands::current(), &view, {}, {}, {}, 0, {}};
    walked.folders.append(QByteArray());
    collect(layer, {}, 0, guards, true, walked);
    if (changes)
        *changes = walked.changes;
    judgeCargoCandidates(walked);
    QHash<QByteArray, QString>& refused = walked.refused;
    // What rustup takes from each toolchain file, asked of it: a few, the rest unchecked.
    constexpr qsizetype kAskedToolchains = 8;
    for (qsizetype i = 0; i < walked.toolchains.size(); ++i) {
        const auto& [path, text] = walked.toolchains[i];
        const std::optional<QString> why = i < kAskedToolchains
                                               ? toolchainfiles::refusal(path.mid(path.lastIndexOf('/') + 1), text)
                                               : toolchainfiles::uncheckedReason();
        if (why)
            refused.insert(path, *why);
    }
    // What cargo gives of each of its configuration files, asked of it: a few, the rest unchecked.
    for (qsizetype i = 0; i < walked.cargoConfigs.size(); ++i) {
        const auto& [path, text] = walked.cargoConfigs[i];
        const std::optional<QString> why =
            i < kAskedToolchains ? cargoconfigfiles::refusal(text, QFile::decodeName(top + '/' + path), QFile::decodeName(top))
                                 : cargoconfigfiles::refusal(std::nullopt);
        if (why)
            refused.insert(path, *why);
    }
    // What yarn hands itself over to from each of its configuration files, and corepack takes from its settings,
    // asked of yarn and of node, and the hooks pnpm takes from its workspace files, asked of pnpm: a few, the rest
    // unchecked.
    for (qsizetype i = 0; i < walked.yarnConfigs.size(); ++i) {
        const std::optional<QByteArray> text = i < kAskedToolchains ? walked.yarnConfigs[i].second : std::nullopt;
        const std::optional<QString> why = walked.yarnConfigs[i].first.endsWith("/.yarnrc.yml") || walked.yarnConfigs[i].first == ".yarnrc.yml"
                                               ? yarnpluginfiles::refusal(text)
                                               : yarnconfigfiles::refusal(text);
        if (why)
            refused.insert(walked.yarnConfigs[i].first, *why);
    }
    for (qsizetype i = 0; i < walked.corepackEnvs.size(); ++i) {
        const std::optional<QString> why = corepackenvfiles::refusal(i < kAskedToolchains ? walked.corepackEnvs[i].second : std::nullopt);
        if (why)
            refused.insert(walked.corepackEnvs[i].first, *why);
    }
    for (qsizetype i = 0; i < walked.pnpmWorkspaces.size(); ++i) {
        const std::optional<QString> why = pnpmworkspacefiles::refusal(i < kAskedToolchains ? walked.pnpmWorkspaces[i].second : std::nullopt);
        if (why)
            refused.insert(walked.pnpmWorkspaces[i].first, *why);
    }
    // What the user's yarn configuration, in the folders of the working folder, below it and above it, has yarn
    // hand every command over to.
    yarnconfigfiles::HandOvers handOvers(QFile::decodeName(top));
    for (const QByteArray& path : std::as_const(walked.landing)) {
        if (refused.contains(path))
            continue;
        if (const std::optional<QString> why = handOvers.refusal(QFile::decodeName(top + '/' + path)))
            refused.insert(path, *why);
    }
    // What an allowed direnv configuration, in the folders of the working folder's tree and above it, loads when
    // the user's shell enters them.
    if (direnvloads::installed()) {
        direnvloads::Loads loads(QFile::decodeName(top));
        for (const QByteArray& path : std::as_const(walked.landing)) {
            if (refused.contains(path))
                continue;
            if (const std::optional<QString> why = loads.refusal(QFile::decodeName(top + '/' + path)))
                refused.insert(path, *why);
        }
    }
    // The modules at the top that the user's python3 -m pip would import there.
    for (const auto& [path, module] : std::as_const(walked.modules)) {
        if (const std::optional<QString> why = pythonstartmodules::refusal(module))
            refused.insert(path, *why);
    }
    // A guard on the top itself (a hooks folder there, or a configuration that could not be read) takes it all.
    for (const landingrule::Guard& guard : guards) {
        if (guard.path.isEmpty() && !guard.importable)
            refused.insert(QByteArray(), guard.reason);
    }
    // What was there before: the working folder as it is, the layer not yet applied.
    const auto before = [real](const QByteArray& relative) {
        DirectoryHandle dir(::dup(real));
        const QList<QByteArray> names = relative.split('/');
        for (qsizetype i = 0; i + 1 < names.size() && dir.isOpen(); ++i)
            dir = DirectoryHandle(::openat(dir.fd(), names[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!dir.isOpen() || ::fstatat(dir.fd(), names.last().constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return Entry::Kind::none;
        return S_ISLNK(info.st_mode) ? Entry::Kind::link : S_ISDIR(info.st_mode) ? Entry::Kind::folder : Entry::Kind::file;
    };
    // What lands in a virtual environment the folder held already, the user's; one the run made is its own.
    for (const auto& [path, environment] : std::as_const(walked.inEnvironments)) {
        if (before(environment + "/pyvenv.cfg") == Entry::Kind::file)
            refused.insert(path, virtualenvironments::reason(environment));
    }
    for (const landingrule::Refusal& refusal : landingrule::judge(view, top, walked.links, walked.folders, before, toolchains))
        refused.insert(refusal.path, refusal.reason);
    closeAgain(layer, walked.opened);
    return refused;
}

bool takenAsRepository(int folder)
{
    // A layer over nothing: the folder alone.
    const Layered view(folder, -1);
    return landingrule::laidOutAsRepository(view, {});
}

}  // namespace layerlanding
