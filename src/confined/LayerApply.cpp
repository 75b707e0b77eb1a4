#include "confined/LayerApply.h"
#include "confined/LayerApplyHook.h"

#include "base/RawName.h"
#include "base/SensitivePath.h"
#include "base/TextControls.h"
#include "confined/ApplyRecord.h"
#include "confined/ApplyWorkers.h"
#include "confined/KeptVersions.h"
#include "confined/LayerDepth.h"
#include "confined/LayerLanding.h"
#include "confined/LayerMerge.h"
#include "confined/LayerTexts.h"
#include "confined/OverlayMarks.h"
#include "confined/SparseCopy.h"
#include "confined/TreeRemoval.h"
#include "confined/UnchangedRemoval.h"
#include "files/LandingRule.h"
#include "projects/process/DirectoryHandle.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace layerapply {

namespace {

constexpr int kMaxDepth = ConfinedTree::kMaxDepth;

QString failedReason(int error)
{
    return QStringLiteral("写入失败：") + QString::fromLocal8Bit(std::strerror(error));
}

QString tooDeepReason()
{
    return QStringLiteral("目录层级过深或路径过长");
}

QString typeReason()
{
    return QStringLiteral("不支持的文件类型");
}

// Opens name in dir, which must be an entry of dir itself and no link.
int openBeneath(int dir, const char* name, int flags)
{
    open_how how{};
    how.flags = quint64(flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return int(fd);
    struct stat listed {};
    if (std::strchr(name, '/') || ::fstatat(dir, name, &listed, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    const int opened = ::openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (opened >= 0 && (::fstat(opened, &info) != 0 || info.st_dev != listed.st_dev || info.st_ino != listed.st_ino)) {
        ::close(opened);
        errno = ESTALE;
        return -1;
    }
    return opened;
}

// A folder of the layer, opened up first when the run closed it.
int openLayerFolder(int dir, const char* name)
{
    int fd = openBeneath(dir, name, O_RDONLY | O_DIRECTORY);
    if (fd < 0 && errno == EACCES && ::fchmodat(dir, name, 0700, 0) == 0)
        fd = openBeneath(dir, name, O_RDONLY | O_DIRECTORY);
    return fd;
}

bool isWhiteout(const struct stat& info)
{
    return S_ISCHR(info.st_mode) && info.st_rdev == makedev(0, 0);
}

bool hasOverlayMark(int fd, const char* mark)
{
    for (const char* space : {"user.overlay.", "trusted.overlay."}) {
        const QByteArray name = QByteArray(space) + mark;
        char value[8] = {};
        const ssize_t size = ::fgetxattr(fd, name.constData(), value, sizeof value);
        if (size > 0 && value[0] == 'y')
            return true;
        if (size >= 0 && std::strcmp(mark, "opaque") != 0)
            return true;
    }
    return false;
}

bool isSensitiveName(const QByteArray& name)
{
    return sensitivepath::isSensitive(QString::fromUtf8(name));
}

unsigned keptMode(mode_t mode)
{
    return unsigned(mode) & 07777u & ~unsigned(S_ISUID | S_ISGID);
}

// The mode a run left on a folder, never opened to the others' writes the folder did not allow.
unsigned folderMode(mode_t wanted, mode_t present)
{
    return keptMode(wanted) & ~(unsigned(S_IWOTH) & ~unsigned(present));
}

}  // namespace

std::function<void(const QByteArray&)>& beforeRenameHook()
{
    static std::function<void(const QByteArray&)> hook;
    return hook;
}

namespace {

// The tests' hook, one call at a time whichever thread applies the file.
void beforeRename(const QByteArray& relative)
{
    static std::mutex calls;
    const std::lock_guard lock(calls);
    if (const auto& hook = beforeRenameHook())
        hook(relative);
}

QByteArray join(const QByteArray& relative, const QByteArray& name)
{
    return relative.isEmpty() ? name : relative + '/' + name;
}

// Whether the folder open as dir holds a sensitive name at any depth, or cannot be looked through.
bool holdsSensitiveNow(int dir, int depth)
{
    if (depth > kMaxDepth)
        return true;
    for (const QByteArray& name : treeremoval::namesIn(dir)) {
        if (isSensitiveName(name))
            return true;
        struct stat info {};
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        if (!S_ISDIR(info.st_mode))
            continue;
        const DirectoryHandle child(openBeneath(dir, name.constData(), O_RDONLY | O_DIRECTORY));
        if (!child.isOpen() || holdsSensitiveNow(child.fd(), depth + 1))
            return true;
    }
    return false;
}

// Removes the working folder's entry name (at relative), as the run removed or replaced it; gone, when given,
// gets the absolute paths of what went of a folder.
bool clear(ApplyRecord& state, int real, const QByteArray& name, const QByteArray& relative, QSet<QByteArray>* gone = nullptr)
{
    struct stat info {};
    if (::fstatat(real, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        state.refuse(relative, failedReason(errno));
        return false;
    }
    if (isSensitiveName(name) || state.before.holdsSensitive(state.absolute(relative))) {
        state.refuse(relative, sensitiveRemovedReason());
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        if (const layermerge::Change change = layermerge::of(state.before, state.absolute(relative), &info);
            change != layermerge::Change::none) {
            state.refuse(relative, layermerge::reason(change));
            return false;
        }
    } else {
        const std::optional<ConfinedTree::Identity> seen = state.before.folder(state.absolute(relative));
        if (!seen || *seen != ConfinedTree::Identity{info.st_dev, info.st_ino}) {
            state.refuse(relative, movedReason());
            return false;
        }
        const DirectoryHandle folder(openBeneath(real, name.constData(), O_RDONLY | O_DIRECTORY));
        if (!folder.isOpen()) {
            state.refuse(relative, failedReason(errno));
            return false;
        }
        if (holdsSensitiveNow(folder.fd(), 0)) {
            state.refuse(relative, sensitiveRemovedReason());
            return false;
        }
        if (!layermerge::unchangedBelow(folder.fd(), state.absolute(relative), state.before)) {
            state.refuse(relative, layermerge::changedInsideReason());
            return false;
        }
        // What the user writes there from now on is checked again, entry by entry, and stays.
        unchangedremoval::Result result = unchangedremoval::remove(real, name, state.absolute(relative), state.before);
        if (gone)
            *gone = std::move(result.gone);
        if (!result.removed) {
            state.refuse(relative, result.changed ? layermerge::changedInsideReason() : failedReason(result.error));
            return false;
        }
        return true;
    }
    if (::unlinkat(real, name.constData(), 0) != 0 && errno != ENOENT) {
        // A folder put there since it was looked at is the user's.
        state.refuse(relative, errno == EISDIR ? layermerge::reason(layermerge::Change::changed) : failedReason(errno));
        return false;
    }
    return true;
}

// clear(), with what it removed recorded as written: a file, or a folder after all it held.
bool clearWritten(ApplyRecord& state, int real, const QByteArray& name, const QByteArray& relative)
{
    using Change = LayerOutcome::Written::Change;
    struct stat present {};
    if (::fstatat(real, name.constData(), &present, AT_SYMLINK_NOFOLLOW) != 0)
        return clear(state, real, name, relative);
    QList<LayerOutcome::Written> removed;
    if (S_ISDIR(present.st_mode)) {
        const DirectoryHandle folder(openBeneath(real, name.constData(), O_RDONLY | O_DIRECTORY));
        if (folder.isOpen())
            removed = layertexts::removedUnder(folder.fd(), relative, state.texts);
        removed.append(LayerOutcome::Written{relative, Change::removed, std::nullopt, std::nullopt, true});
    } else {
        removed.append(LayerOutcome::Written{relative, Change::removed,
                                             S_ISREG(present.st_mode) ? layertexts::of(real, name, state.texts) : std::nullopt, std::nullopt});
    }
    QSet<QByteArray> gone;
    if (!clear(state, real, name, relative, &gone)) {
        // What went of a folder that stays.
        for (LayerOutcome::Written& written : removed) {
            if (gone.contains(state.absolute(written.path)))
                state.outcome.written.append(std::move(written));
        }
        return false;
    }
    state.outcome.written.append(removed);
    return true;
}

// Renames name of layer to real; never over an entry made meanwhile when fresh.
bool moveInto(int layer, int real, const char* name, bool fresh)
{
    if (!fresh || ::renameat2(layer, name, real, name, RENAME_NOREPLACE) == 0)
        return fresh || ::renameat(layer, name, real, name) == 0;
    return errno == EINVAL && ::renameat(layer, name, real, name) == 0;
}

// Puts the layer's file or link name in place in real, replacing what is there.
void put(ApplyRecord& state, int layer, int real, const QByteArray& name, const QByteArray& relative, const struct stat& info)
{
    struct stat present {};
    if (::fstatat(real, name.constData(), &present, AT_SYMLINK_NOFOLLOW) != 0)
        present.st_mode = 0;
    if (!S_ISDIR(present.st_mode)) {
        const layermerge::Change change = layermerge::of(state.before, state.absolute(relative), present.st_mode ? &present : nullptr);
        if (change != layermerge::Change::none) {
            state.keep(layer, name, relative, layermerge::reason(change));
            return;
        }
    }
    if (S_ISDIR(present.st_mode)) {
        if (!clearWritten(state, real, name, relative))
            return;
        present = {};
    }
    const bool existed = present.st_mode != 0;
    std::optional<QByteArray> old = S_ISREG(present.st_mode) ? layertexts::of(real, name, state.texts) : std::nullopt;
    const char* const target = name.constData();
    if (S_ISREG(info.st_mode)) {
        const unsigned mode = keptMode(info.st_mode);
        if ((unsigned(info.st_mode) & 07777u) != mode && ::fchmodat(layer, target, mode, 0) != 0) {
            state.refuse(relative, failedReason(errno));
            return;
        }
        // Opened once: its attributes go through the descriptor, and its text is read from it once in place.
        const DirectoryHandle file(openBeneath(layer, target, O_RDONLY | O_NONBLOCK));
        if (file.isOpen())
            overlaymarks::strip(file.fd());
        else
            overlaymarks::strip(layer, target);
        beforeRename(relative);
        // Over a file already there the two are swapped (the old one goes with the layer): a
        // rename over it would make the file system write the new one out at once.
        if (S_ISREG(present.st_mode) && ::renameat2(layer, target, real, target, RENAME_EXCHANGE) == 0) {
            // Written to since it was looked at: swapped back, and the user's stays.
            struct stat swapped {};
            if (::fstatat(layer, target, &swapped, AT_SYMLINK_NOFOLLOW) != 0 ||
                !FileIdentity::of(swapped).sameContent(FileIdentity::of(present))) {
                if (::renameat2(layer, target, real, target, RENAME_EXCHANGE) == 0)
                    state.keep(layer, name, relative, layermerge::reason(layermerge::Change::changed));
                else
                    state.refuse(relative, failedReason(errno));
                return;
            }
            state.wroteOpen(file.fd(), relative, existed, std::move(old));
            return;
        }
        if (!S_ISREG(present.st_mode) && moveInto(layer, real, target, present.st_mode == 0)) {
            state.wroteOpen(file.fd(), relative, existed, std::move(old));
            return;
        }
        if (errno == EEXIST) {
            state.keep(layer, name, relative, layermerge::reason(layermerge::Change::made));
            return;
        }
        if (errno != EXDEV) {
            state.refuse(relative, failedReason(errno));
            return;
        }
    }
    const QByteArray temporary = state.temporaryName();
    bool made = false;
    if (!S_ISREG(info.st_mode))
        beforeRename(relative);
    if (S_ISLNK(info.st_mode)) {
        QByteArray link(qsizetype(info.st_size) + 1, '\0');
        const ssize_t size = ::readlinkat(layer, target, link.data(), size_t(link.size()));
        made = size >= 0 && size < link.size() && ::symlinkat(link.left(size).constData(), real, temporary.constData()) == 0;
    } else {
        DirectoryHandle in(openBeneath(layer, target, O_RDONLY));
        if (!in.isOpen() && errno == EACCES && ::fchmodat(layer, target, keptMode(info.st_mode) | 0400, 0) == 0)
            in = DirectoryHandle(openBeneath(layer, target, O_RDONLY));
        if (in.isOpen()) {
            const DirectoryHandle out(::openat(real, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            const struct timespec times[2] = {info.st_atim, info.st_mtim};
            made = out.isOpen();
            if (made && (!sparsecopy::copy(in.fd(), out.fd()) || ::fchmod(out.fd(), keptMode(info.st_mode)) != 0 ||
                         ::futimens(out.fd(), times) != 0 || ::fsync(out.fd()) != 0)) {
                const int error = errno;
                ::unlinkat(real, temporary.constData(), 0);
                errno = error;
                made = false;
            }
        }
    }
    struct stat now {};
    const bool there = ::fstatat(real, target, &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (made && (there != (present.st_mode != 0) || (there && !FileIdentity::of(now).sameContent(FileIdentity::of(present))))) {
        ::unlinkat(real, temporary.constData(), 0);
        state.keep(layer, name, relative, layermerge::reason(there ? layermerge::Change::changed : layermerge::Change::removed));
        return;
    }
    if (!made || ::renameat(real, temporary.constData(), real, target) != 0) {
        const int error = errno;
        if (made)
            ::unlinkat(real, temporary.constData(), 0);
        state.refuse(relative, failedReason(error));
        return;
    }
    state.wrote(real, name, relative, existed, std::move(old));
}

void applyFolder(ApplyRecord& state, int layer, int real, const QByteArray& relative, int depth, bool opaque, ApplyWorkers* workers);

void applySubfolder(ApplyRecord& state, int layer, int real, const QByteArray& name, const QByteArray& relative, int depth,
                    const struct stat& info, ApplyWorkers* workers)
{
    if (depth + 1 > kMaxDepth || state.absolute(relative).size() > ConfinedTree::kMaxPathBytes) {
        state.refuse(relative, tooDeepReason());
        return;
    }
    const DirectoryHandle below(openLayerFolder(layer, name.constData()));
    if (!below.isOpen()) {
        state.refuse(relative, failedReason(errno));
        return;
    }
    // A folder the run closed to writes is opened up to move its entries out; its mode goes to the user's folder.
    if ((info.st_mode & 0700) != 0700 && ::fchmod(below.fd(), 0700) != 0) {
        state.refuse(relative, failedReason(errno));
        return;
    }
    if (hasOverlayMark(below.fd(), "redirect")) {
        state.refuse(relative, typeReason());
        return;
    }
    const bool opaque = hasOverlayMark(below.fd(), "opaque");
    // A folder the run started with must still be that folder; one it made must not have been made meanwhile.
    struct stat present {};
    bool exists = ::fstatat(real, name.constData(), &present, AT_SYMLINK_NOFOLLOW) == 0;
    const std::optional<ConfinedTree::Identity> seen = state.before.folder(state.absolute(relative));
    if (seen ? !exists || !S_ISDIR(present.st_mode) || *seen != ConfinedTree::Identity{present.st_dev, present.st_ino}
             : exists && S_ISDIR(present.st_mode)) {
        // What the run wrote there is kept for the user, each file named.
        if (!state.keepTree(below.fd(), relative, movedReason(), false))
            state.refuse(relative, movedReason());
        return;
    }
    if (exists && !S_ISDIR(present.st_mode)) {
        if (!clearWritten(state, real, name, relative))
            return;
        exists = false;
    }
    // A tree too deep is refused before any of it is made.
    if (!exists && !(state.madeTree.size() && relative.startsWith(state.madeTree + '/'))) {
        if (!layerdepth::fits(below.fd(), kMaxDepth - depth - 1, ConfinedTree::kMaxPathBytes - state.absolute(relative).size())) {
            state.refuse(relative, tooDeepReason());
            return;
        }
        state.madeTree = relative;
    }
    if (!exists && ::mkdirat(real, name.constData(), 0700) != 0) {
        state.refuse(relative, failedReason(errno));
        return;
    }
    if (!exists)
        state.outcome.written.append(LayerOutcome::Written{relative, LayerOutcome::Written::Change::added, std::nullopt, std::nullopt, true});
    const DirectoryHandle target(openBeneath(real, name.constData(), O_RDONLY | O_DIRECTORY));
    struct stat opened {};
    if (!target.isOpen() || ::fstat(target.fd(), &opened) != 0 || (exists && opened.st_ino != present.st_ino)) {
        state.refuse(relative, target.isOpen() ? movedReason() : failedReason(errno));
        return;
    }
    applyFolder(state, below.fd(), target.fd(), relative, depth + 1, opaque, workers);
    if (!exists)
        ++state.outcome.applied;
    const unsigned mode = folderMode(info.st_mode, exists ? present.st_mode : 0);
    if ((unsigned(opened.st_mode) & 07777u) == mode)
        return;
    // What goes into the folder is in place first: the mode may close it to those writes.
    if (workers)
        workers->wait();
    if (::fchmod(target.fd(), mode) != 0)
        state.refuse(relative, failedReason(errno));
}

// One entry of the layer's folder open as layer (name, at path).
void applyEntry(ApplyRecord& state, int layer, int real, const QByteArray& name, const QByteArray& path, int depth, ApplyWorkers* workers)
{
    struct stat info {};
    if (::fstatat(layer, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        state.refuse(path, failedReason(errno));
        return;
    }
    const bool whiteout = isWhiteout(info);
    if (isSensitiveName(name)) {
        struct stat present {};
        const bool exists = ::fstatat(real, name.constData(), &present, AT_SYMLINK_NOFOLLOW) == 0;
        state.refuse(path, whiteout || exists ? sensitiveRemovedReason() : sensitiveReason());
        return;
    }
    if (const auto refused = state.landing.constFind(path); refused != state.landing.cend()) {
        // The removal of a sensitive entry is named as such first.
        state.refuse(path, state.before.holdsSensitive(state.absolute(path)) ? sensitiveRemovedReason() : *refused);
        return;
    }
    if (whiteout) {
        struct stat present {};
        if (::fstatat(real, name.constData(), &present, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (clearWritten(state, real, name, path))
            state.applied(path);
    } else if (S_ISDIR(info.st_mode)) {
        applySubfolder(state, layer, real, name, path, depth, info, workers);
    } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
        put(state, layer, real, name, path, info);
    } else {
        state.refuse(path, typeReason());
    }
}

// The files and links of one folder, each applied into its own record.
struct Batch {
    DirectoryHandle layer;  // copies of the folder's descriptors, for a worker
    DirectoryHandle real;
    int depth = 0;
    QList<std::pair<QByteArray, QByteArray>> entries;  // name, path
    QList<std::shared_ptr<ApplyRecord>> records;
    void run(int layerFolder, int realFolder) const
    {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (records[i]->stopping())
                return;
            applyEntry(*records[i], layerFolder, realFolder, entries[i].first, entries[i].second, depth, nullptr);
        }
    }
};

// The folder's files and links given to a worker, each with the record the walk takes in where it meets the entry
// (or the run of entries it begins); applied on the walk's thread when no worker takes them.
QList<std::shared_ptr<ApplyRecord>> handFiles(ApplyRecord& state, int layer, int real, const QByteArray& relative, int depth,
                                              const QList<treeremoval::Named>& names, ApplyWorkers* workers)
{
    QList<std::shared_ptr<ApplyRecord>> records(names.size());
    if (!workers)
        return records;
    auto batch = std::make_shared<Batch>();
    batch->depth = depth;
    // Entries next to each other in the listing share one record.
    std::shared_ptr<ApplyRecord> run;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].type != DT_REG && names[i].type != DT_LNK) {
            run.reset();
            continue;
        }
        if (!run)
            run = std::make_shared<ApplyRecord>(state.shared);
        records[i] = run;
        batch->entries.append({names[i].name, join(relative, names[i].name)});
        batch->records.append(run);
    }
    if (batch->entries.isEmpty())
        return records;
    batch->layer = DirectoryHandle(::fcntl(layer, F_DUPFD_CLOEXEC, 0));
    batch->real = DirectoryHandle(::fcntl(real, F_DUPFD_CLOEXEC, 0));
    if (!batch->layer.isOpen() || !batch->real.isOpen() || !workers->tryRun([batch] { batch->run(batch->layer.fd(), batch->real.fd()); }))
        batch->run(layer, real);
    return records;
}

void applyFolder(ApplyRecord& state, int layer, int real, const QByteArray& relative, int depth, bool opaque, ApplyWorkers* workers)
{
    const QList<treeremoval::Named> names = treeremoval::typedNamesIn(layer);
    if (opaque) {
        QSet<QByteArray> kept;
        for (const treeremoval::Named& entry : names)
            kept.insert(entry.name);
        for (const QByteArray& name : treeremoval::namesIn(real)) {
            if (!kept.contains(name) && clearWritten(state, real, name, join(relative, name)))
                ++state.outcome.applied;
            if (state.stopping())
                return;
        }
    }
    const QList<std::shared_ptr<ApplyRecord>> handed = handFiles(state, layer, real, relative, depth, names, workers);
    bool stopped = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // What a worker applied is taken in even after a stop.
        if (handed[i]) {
            if (i == 0 || handed[i] != handed[i - 1])
                state.parts.append(ApplyRecord::Part{state.outcome.written.size(), state.outcome.refused.size(), handed[i]});
            continue;
        }
        stopped = stopped || state.stopping();
        if (!stopped)
            applyEntry(state, layer, real, names[i].name, join(relative, names[i].name), depth, workers);
    }
}

}  // namespace

LayerOutcome apply(const QString& folder, const QString& upper, const ConfinedTree& before, const QString& kept,
                   ApplyProgress* progress, const QList<landingrule::Guard>& guards, const QStringList& toolchains)
{
    ApplyShared shared{before, QFile::encodeName(folder), KeptVersions(kept), progress, {}, {}, {}, {}, {}};
    ApplyRecord state(shared);
    // The mode the run left on the folder is the upper folder's; then it is opened up to be read.
    const QByteArray layerPath = QFile::encodeName(upper);
    struct stat shown {};
    if (::lstat(layerPath.constData(), &shown) != 0 || !S_ISDIR(shown.st_mode) || ::chmod(layerPath.constData(), 0700) != 0) {
        state.refuse({}, failedReason(errno));
        return state.outcome;
    }
    const DirectoryHandle layer(::open(layerPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const DirectoryHandle real(::open(state.root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat top {};
    if (!layer.isOpen()) {
        state.refuse({}, failedReason(errno));
        return state.outcome;
    }
    const std::optional<ConfinedTree::Identity> seen = before.folder(state.root);
    if (!real.isOpen() || ::fstat(real.fd(), &top) != 0 || !seen || *seen != ConfinedTree::Identity{top.st_dev, top.st_ino}) {
        // Nothing of the layer is applied; name what it holds.
        for (const QByteArray& name : treeremoval::namesIn(layer.fd()))
            state.refuse(name, movedReason());
        return state.outcome;
    }
    if (treeremoval::namesIn(layer.fd()).isEmpty() && (top.st_mode & 07777) == (shown.st_mode & 07777))
        return state.outcome;
    qsizetype changes = 0;
    shared.landing = layerlanding::refusals(layer.fd(), real.fd(), state.root, guards, toolchains, &changes);
    if (const auto refused = shared.landing.constFind(QByteArray()); refused != shared.landing.cend()) {
        state.refuse({}, *refused);
        return state.outcome;
    }
    if (progress)
        progress->begin(changes);
    if (layermerge::headMoved(before, state.root)) {
        // Another branch or commit is checked out: nothing of the run goes over it.
        state.outcome.switched = true;
        state.keepTree(layer.fd(), {}, layermerge::switchedReason(), true);
        state.outcome.keptStopped = shared.kept.stopped();
        return state.outcome;
    }
    // What the run wrote reaches the disk before it takes the place of the user's files, so a power loss
    // after the renames cannot leave an applied file empty.
    ::syncfs(layer.fd());
    {
        ApplyWorkers workers;
        applyFolder(state, layer.fd(), real.fd(), {}, 0, false, &workers);
    }
    const unsigned mode = folderMode(shown.st_mode, top.st_mode);
    if ((unsigned(top.st_mode) & 07777u) != mode && ::fchmod(real.fd(), mode) != 0)
        state.refuse({}, failedReason(errno));
    state.outcome.keptStopped = shared.kept.stopped();
    return state.joined();
}

QString sensitiveReason()
{
    return QStringLiteral("敏感名称，需经用户批准");
}

QString sensitiveRemovedReason()
{
    return QStringLiteral("删除或替换了已有的敏感文件");
}

QString repositoryReason()
{
    return landingrule::repositoryReason();
}

QString movedReason()
{
    return QStringLiteral("运行期间该位置已改变");
}

QString displayPath(const QByteArray& path)
{
    return text::escapedLayoutControls(rawname::decoded(path));
}

}  // namespace layerapply
