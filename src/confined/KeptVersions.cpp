/*
 * Saves entries of an open layer folder under m_root at their relative paths, by rename where
 * possible and by copy across file systems, with links turned into text notes. keep takes one
 * entry and keepTree walks a folder through keepBelow; both save through keepOne, then rename
 * names so that git takes no kept folder for a repository, and follow corrects the paths returned.
 * Once m_stopped is set, copying ends for the life of the object while renames go on. bound and
 * prune stand apart and limit a place by age and size.
 */
#include "confined/KeptVersions.h"

#include "base/PrivateFolders.h"
#include "base/SensitivePath.h"
#include "confined/ConfinedTree.h"
#include "confined/LayerLanding.h"
#include "confined/LayerQuota.h"
#include "confined/SparseCopy.h"
#include "confined/TreeRemoval.h"
#include "platform/UserDefaults.h"
#include "projects/process/DirectoryHandle.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

namespace {

constexpr const char* kLinkSuffix = ".symlink.txt";
constexpr const char* kRepositorySuffix = ".kept";

int openFolderBeneath(int dir, const char* name)
{
    // The kernel resolves the whole name itself, so no part of it can lead out of dir or through a
    // link.
    open_how how{};
    how.flags = quint64(O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return int(fd);
    // Without openat2, O_NOFOLLOW covers only the last part of a path, so a name with a slash is
    // refused and a single name is still opened.
    return std::strchr(name, '/') ? -1 : ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QString megabytes(qint64 bytes)
{
    // Rounds up and shows at least 1: 1048577 bytes give 2 MB, and 0 bytes give 1 MB.
    return QString::number(std::max<qint64>(1, (bytes + (1 << 20) - 1) >> 20)) + QStringLiteral(" MB");
}

// Writes text as the new file name of dir (the user's alone).
bool writeNote(int dir, const char* name, const QByteArray& text)
{
    // O_EXCL makes an existing name fail, so the caller has to remove an older note first.
    const DirectoryHandle out(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isOpen())
        return false;
    // One write may take only part of the text, so the loop goes on from the bytes already put.
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t put = ::write(out.fd(), text.constData() + done, size_t(text.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        // A note cut short is removed, so a name that exists holds its whole text.
        if (put <= 0) {
            ::unlinkat(dir, name, 0);
            return false;
        }
        done += put;
    }
    return true;
}

// While git would take the folder open as folder for a repository, the names that make it one
// get ".kept" added; the names renamed.
QList<QByteArray> unmakeRepository(int folder)
{
    QList<QByteArray> renamed;
    for (const char* name : {"HEAD", "commondir", "gitdir", "objects", "refs"}) {
        // Asked again before each rename, so the renaming stops as soon as git would no longer
        // take the folder, and the later names stay as they are.
        if (!layerlanding::takenAsRepository(folder))
            break;
        struct stat info {};
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QByteArray to = QByteArray(name) + kRepositorySuffix;
        // What an earlier keep left under the ".kept" name goes first, since a rename cannot
        // replace a folder that still holds something.
        treeremoval::remove(folder, to);
        if (::renameat(folder, name, folder, to.constData()) == 0)
            renamed.append(name);
    }
    return renamed;
}

// The kept paths below prefix (a renamed name) now below prefix + ".kept".
void follow(QList<KeptVersions::Kept>& kept, const QString& prefix)
{
    const QString suffix = QString::fromLatin1(kRepositorySuffix);
    for (KeptVersions::Kept& one : kept) {
        // The slash keeps mere lookalikes out: with the prefix "/k/objects", "/k/objects/x"
        // becomes "/k/objects.kept/x" and "/k/objects2" is left alone. Entries not kept have an
        // empty path and never match.
        if (one.path == prefix || one.path.startsWith(prefix + u'/'))
            one.path.insert(prefix.size(), suffix);
    }
}

QByteArray joined(const QByteArray& relative, const QByteArray& name)
{
    return relative.isEmpty() ? name : relative + '/' + name;
}

}  // namespace

// An empty root turns keeping off: keep returns an empty path and keepTree only lists what it
// finds.
KeptVersions::KeptVersions(QString root) : m_root(std::move(root)) {}

// Makes the root and the first count parts where they are absent and opens them one level at a
// time, each beneath the one before. The caller owns the descriptor returned; a root that cannot
// be made gives -1.
int KeptVersions::openKeptFolder(const QList<QByteArray>& parts, qsizetype count)
{
    try {
        privatefolders::make(m_root);
    } catch (const std::exception&) {
        return -1;
    }
    DirectoryHandle folder(::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for (qsizetype i = 0; folder.isOpen() && i < count; ++i) {
        if (::mkdirat(folder.fd(), parts[i].constData(), 0700) != 0 && errno != EEXIST)
            return -1;
        folder = DirectoryHandle(openFolderBeneath(folder.fd(), parts[i].constData()));
    }
    return folder.release();
}

bool KeptVersions::copy(int from, int to, const char* name, const struct stat& info)
{
    // Once the disk had no room for one, no other copy is tried.
    if (!m_stopped.isEmpty())
        return false;
    DirectoryHandle in(::openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A run may leave a file its owner cannot read; the mode is widened in the layer and the open
    // tried once more.
    if (!in.isOpen() && errno == EACCES && ::fchmodat(from, name, 0600, 0) == 0)
        in = DirectoryHandle(::openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.isOpen())
        return false;
    // The room the copy takes is what the file holds, its holes left out.
    const qint64 needed = qint64(info.st_blocks) * 512;
    struct statvfs disk {};
    // When the free space cannot be read the copy is tried anyway, and a full disk is then noticed
    // by its error below.
    if (::fstatvfs(to, &disk) == 0) {
        const qint64 room = qint64(disk.f_bavail) * qint64(disk.f_frsize);
        // The reserve has to stay free on top of the copy, which is why the message takes it off
        // the room and stops at zero.
        if (needed + kReserveBytes > room) {
            m_stopped = QStringLiteral("磁盘空间不足，运行的其余版本未保存（还需 ") + megabytes(needed) + QStringLiteral("，可用 ") +
                        megabytes(std::max<qint64>(0, room - kReserveBytes)) + QStringLiteral("）");
            return false;
        }
    }
    const DirectoryHandle out(::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.isOpen() && sparsecopy::copy(in.fd(), out.fd()))
        return true;
    // Saved before unlinkat, which could overwrite the errno that tells a full disk from other
    // failures.
    const int error = errno;
    if (out.isOpen())
        ::unlinkat(to, name, 0);
    if (error == ENOSPC || error == EDQUOT)
        m_stopped = QStringLiteral("磁盘空间不足，运行的其余版本未保存");
    return false;
}

// Returns the path the entry is kept at, or an empty string when it is not kept. Only links and
// regular files are taken; name is looked up in both folders, while relative serves only to build
// the path returned.
QString KeptVersions::keepOne(int layer, int folder, const QByteArray& name, const QByteArray& relative)
{
    struct stat info {};
    if (::fstatat(layer, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISLNK(info.st_mode)) {
        // A link is kept as the text of where it leads: nothing follows it.
        QByteArray target(qsizetype(info.st_size) + 1, '\0');
        // The buffer is one byte longer than the link was: for 5 bytes it holds 6, so a read that
        // fills all 6 means the link grew and may be cut off, and it is refused.
        const ssize_t size = ::readlinkat(layer, name.constData(), target.data(), size_t(target.size()));
        const QByteArray note = name + kLinkSuffix;
        if (size < 0 || size >= target.size() || (::unlinkat(folder, note.constData(), 0) != 0 && errno != ENOENT && errno != EISDIR) ||
            !writeNote(folder, note.constData(), "符号链接，指向：" + target.left(size) + '\n'))
            return {};
        return m_root + u'/' + QFile::decodeName(relative + kLinkSuffix);
    }
    if (!S_ISREG(info.st_mode))
        return {};
    // A name kept before (an earlier run's, or this one's) is replaced.
    if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT && errno != EISDIR)
        return {};
    // A rename takes the file out of the layer at no cost in space; only a layer on another file
    // system (EXDEV) needs the copy, which leaves the original there.
    if (::renameat(layer, name.constData(), folder, name.constData()) != 0 &&
        (errno != EXDEV || !copy(layer, folder, name.constData(), info)))
        return {};
    ::fchmodat(folder, name.constData(), 0600, 0);
    return m_root + u'/' + QFile::decodeName(relative);
}

QString KeptVersions::keep(int layer, const QByteArray& name, const QByteArray& relative)
{
    if (m_root.isEmpty())
        return {};
    // relative must end in name, as its other parts become the folders made below the root.
    const QList<QByteArray> parts = relative.split('/');
    if (parts.last() != name)
        return {};
    // Every folder from the root down to the one the name goes in, to be judged after.
    std::vector<DirectoryHandle> folders;
    // folders[i] is the folder of the first i parts: for "a/b/c" these are the root, "a" and
    // "a/b".
    folders.emplace_back(openKeptFolder(parts, 0));
    for (qsizetype i = 1; i < parts.size() && folders.back().isOpen(); ++i) {
        const int above = folders.back().fd();
        if (::mkdirat(above, parts[i - 1].constData(), 0700) != 0 && errno != EEXIST)
            return {};
        folders.emplace_back(openFolderBeneath(above, parts[i - 1].constData()));
    }
    if (!folders.back().isOpen())
        return {};
    QList<Kept> kept{Kept{relative, keepOne(layer, folders.back().fd(), name, relative)}};
    // Goes from the deepest folder up, so the folders above still have their first names when a
    // prefix is built. The open descriptors stay good even after their folder is renamed.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QByteArray above = parts.mid(0, i).join('/');
        for (const QByteArray& renamed : unmakeRepository(folders[size_t(i)].fd()))
            follow(kept, m_root + u'/' + QFile::decodeName(joined(above, renamed)));
    }
    // Read from the list and not from keepOne's result, because the renames above may have moved
    // the file.
    return kept.first().path;
}

QList<KeptVersions::Kept> KeptVersions::keepTree(int layer, const QByteArray& relative)
{
    QList<Kept> kept;
    const QList<QByteArray> parts = relative.isEmpty() ? QList<QByteArray>{} : relative.split('/');
    // Without a root (or a folder there) each is named, none kept.
    const DirectoryHandle folder(m_root.isEmpty() ? -1 : openKeptFolder(parts, parts.size()));
    // With no folder open, the walk gets an invalid descriptor and lists each entry with an empty
    // path.
    keepBelow(layer, folder.fd(), relative, 0, kept);
    if (!folder.isOpen())
        return kept;
    // The folders above are judged again with what came below them.
    for (qsizetype count = parts.size(); count >= 0; --count) {
        const DirectoryHandle above(openKeptFolder(parts, count));
        if (!above.isOpen())
            continue;
        for (const QByteArray& renamed : unmakeRepository(above.fd()))
            follow(kept, m_root + u'/' + QFile::decodeName(joined(parts.mid(0, count).join('/'), renamed)));
    }
    return kept;
}

// Walks layer and kept side by side and appends each file or link to out. A negative kept means
// list only, and it is passed on to everything below.
void KeptVersions::keepBelow(int layer, int kept, const QByteArray& relative, int depth, QList<Kept>& out)
{
    if (depth > ConfinedTree::kMaxDepth)
        return;
    for (const QByteArray& name : treeremoval::namesIn(layer)) {
        // Sensitive names the run made are not kept.
        if (sensitivepath::isSensitive(QString::fromUtf8(name)))
            continue;
        const QByteArray path = joined(relative, name);
        struct stat info {};
        if (::fstatat(layer, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            DirectoryHandle below(openFolderBeneath(layer, name.constData()));
            // A folder the run closed to its owner is opened up and tried again; otherwise its
            // files would be missed.
            if (!below.isOpen() && errno == EACCES && ::fchmodat(layer, name.constData(), 0700, 0) == 0)
                below = DirectoryHandle(openFolderBeneath(layer, name.constData()));
            if (!below.isOpen())
                continue;
            if (kept >= 0 && ::mkdirat(kept, name.constData(), 0700) != 0 && errno != EEXIST)
                continue;
            const DirectoryHandle into(kept >= 0 ? openFolderBeneath(kept, name.constData()) : -1);
            // Even when the kept folder did not open, the walk goes on below so that its files are
            // still named in out.
            keepBelow(below.fd(), into.fd(), path, depth + 1, out);
            if (!into.isOpen())
                continue;
            // Judged only after everything below is in place, since the entries just kept can be
            // what makes the folder a repository.
            for (const QByteArray& renamed : unmakeRepository(into.fd()))
                follow(out, m_root + u'/' + QFile::decodeName(joined(path, renamed)));
        } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
            out.append(Kept{path, kept >= 0 ? keepOne(layer, kept, name, path) : QString()});
        }
    }
}

KeptVersions::Bound KeptVersions::bound()
{
    const std::optional<double> days = UserDefaults::standard().number(daysKey);
    const std::optional<double> limit = UserDefaults::standard().number(limitKey);
    // A missing, zero or negative age and a missing limit or one below 1 give the defaults.
    // Fractions are cut before the units are applied: 2.9 days count as 2, or 172800 seconds.
    return {qint64(days && *days > 0 ? *days : kDefaultDays) * 24 * 3600,
            qint64(limit && *limit >= 1 ? *limit : double(kDefaultLimitMB)) * 1024 * 1024};
}

// Removes from place first what is older than the age limit, then the oldest of the rest beyond
// the size limit; spared is never removed.
void KeptVersions::prune(const QString& place, const Bound& bound, const QString& spared)
{
    const qint64 maxAge = bound.maxAgeSeconds;
    const qint64 maxBytes = bound.maxBytes;
    const DirectoryHandle folder(::open(QFile::encodeName(place).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return;
    const QByteArray own = QFile::encodeName(spared.section(u'/', -1));
    // spared counts only when it lies directly in place, compared as text, so a like-named entry
    // elsewhere protects nothing here.
    const bool sparing = !spared.isEmpty() && spared.section(u'/', 0, -2) == place;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Run {
        QByteArray name;
        qint64 made;
    };
    std::vector<Run> runs;
    for (const QByteArray& name : treeremoval::namesIn(folder.fd())) {
        if (sparing && name == own)
            continue;
        struct stat info {};
        if (::fstatat(folder.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (now - qint64(info.st_mtim.tv_sec) > maxAge)
            treeremoval::remove(folder.fd(), name);
        else
            runs.push_back(Run{name, qint64(info.st_mtim.tv_sec)});
    }
    // Newest first: the oldest go once all together take more than the limit.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.made > b.made; });
    // The spared run uses up part of the limit before any other is counted.
    qint64 total = sparing ? LayerQuota::usage({spared}) : 0;
    for (const Run& run : runs) {
        // A removed run stays in the total, so everything older goes too: with a limit of 100 and
        // runs of 60, 50 and 10, the totals 60, 110 and 120 leave only the first.
        total += LayerQuota::usage({place + u'/' + QFile::decodeName(run.name)});
        if (total > maxBytes)
            treeremoval::remove(folder.fd(), run.name);
    }
}
