/*
 * Chooses a private folder at the top of the mount that holds a given folder, making it if needed,
 * and recognises paths of run folders inside such a place. near() returns an empty string when the
 * state folder is already on that mount or a check fails. Both functions take the folder's name
 * from placeName(), so they must keep agreeing on it.
 */
#include "projects/LayerPlace.h"

#include "projects/DirectoryHandle.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace layerplace {

namespace {

// One device can be mounted at several places, so the id is compared too; where it is 0 on both
// sides, only the device tells mounts apart.
struct Mount {
    dev_t device = 0;
    quint64 id = 0;  // 0 where the kernel does not tell
    bool operator==(const Mount&) const = default;
};

// An empty path asks about dir itself, which lets near() check a folder it already holds open.
std::optional<Mount> mountOf(int dir, const char* path, struct statx* out = nullptr)
{
    struct statx info {};
    const int flags = AT_SYMLINK_NOFOLLOW | (*path ? 0 : AT_EMPTY_PATH);
    if (::statx(dir, path, flags, STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    if (out)
        *out = info;
    return Mount{makedev(info.stx_dev_major, info.stx_dev_minor), (info.stx_mask & STATX_MNT_ID) ? quint64(info.stx_mnt_id) : 0};
}

// The added slash keeps "/data/ab" out of "/data/a".
bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

QString placeName()
{
    return QStringLiteral(".tamsel-layers-") + QString::number(::geteuid());
}

}  // namespace

QString near(const QString& folder, const QString& stateFolder, const QStringList& workingFolders)
{
    const std::optional<Mount> mount = mountOf(AT_FDCWD, QFile::encodeName(folder).constData());
    const std::optional<Mount> state = mountOf(AT_FDCWD, QFile::encodeName(stateFolder).constData());
    if (!mount || (state && *state == *mount))
        return {};
    // The top of the folder's mount: the last parent still on it.
    QString top = folder;
    // With a mount at /mnt/disk, /mnt/disk/a/b climbs to /mnt/disk and stops, since /mnt is on
    // another mount. A parent that cannot be examined stops it too.
    while (top != u"/") {
        const QString parent = QFileInfo(top).path();
        const std::optional<Mount> above = mountOf(AT_FDCWD, QFile::encodeName(parent).constData());
        if (above != mount)
            break;
        top = parent;
    }
    // The system's root is no place for the user's files.
    if (top == u"/")
        return {};
    const QString place = top + u'/' + placeName();
    for (const QString& working : workingFolders) {
        if (within(place, working))
            return {};
    }
    struct statx topInfo {};
    // The path may have changed since the climb, so the mount is compared again on the open
    // folder.
    const DirectoryHandle topDir(::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!topDir.isOpen() || mountOf(topDir.fd(), "", &topInfo) != mount)
        return {};
    // In a top others can write to, the sticky bit must keep them from renaming or removing the
    // place: mode 1777 passes, 0777 does not.
    const bool othersWrite = (topInfo.stx_mode & (S_IWGRP | S_IWOTH)) != 0;
    if ((topInfo.stx_uid != ::geteuid() && topInfo.stx_uid != 0) || (othersWrite && !(topInfo.stx_mode & S_ISVTX)))
        return {};
    const QByteArray name = QFile::encodeName(placeName());
    // A place from an earlier call is used again, so owner, mode and mount are checked after
    // opening; 0755 is refused because 0755 & 077 is not 0.
    if (::mkdirat(topDir.fd(), name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    const DirectoryHandle made(::openat(topDir.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statx info {};
    if (!made.isOpen() || mountOf(made.fd(), "", &info) != mount || info.stx_uid != ::geteuid() || (info.stx_mode & 077) != 0 ||
        !S_ISDIR(info.stx_mode))
        return {};
    return place;
}

bool isRunFolder(const QString& path)
{
    // Judges the path's text alone: it may be true for a folder that does not exist.
    const QFileInfo info(path);
    return info.isAbsolute() && QFileInfo(info.path()).fileName() == placeName() && !QUuid::fromString(info.fileName()).isNull() &&
           !path.contains(QStringLiteral("/../")) && !path.contains(QStringLiteral("/./"));
}

}  // namespace layerplace
