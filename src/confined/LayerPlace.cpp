#include "confined/LayerPlace.h"

#include "confined/TreeRemoval.h"
#include "projects/process/DirectoryHandle.h"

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

struct Mount {
    dev_t device = 0;
    quint64 id = 0;  // 0 where the kernel does not tell
    bool operator==(const Mount&) const = default;
};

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

bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

QString placeName()
{
    return QStringLiteral(".tamsel-layers-") + QString::number(::geteuid());
}

// Whether the folder open as top may hold the place: the user's or root's, and sticky where others may write.
bool topAllows(const struct statx& top)
{
    const bool othersWrite = (top.stx_mode & (S_IWGRP | S_IWOTH)) != 0;
    return (top.stx_uid == ::geteuid() || top.stx_uid == 0) && (!othersWrite || (top.stx_mode & S_ISVTX));
}

// The place in top (on mount), made when missing, when it is the user's alone and on that mount.
DirectoryHandle openPlace(int top, const Mount& mount)
{
    const QByteArray name = QFile::encodeName(placeName());
    if (::mkdirat(top, name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    DirectoryHandle made(::openat(top, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statx info {};
    if (!made.isOpen() || mountOf(made.fd(), "", &info) != mount || info.stx_uid != ::geteuid() || (info.stx_mode & 077) != 0 ||
        !S_ISDIR(info.stx_mode))
        return {};
    return made;
}

// The folder holding the place of run (a run folder), opened without following its last name.
DirectoryHandle topOf(const QString& run)
{
    if (!isRunFolder(run))
        return {};
    const QString top = QFileInfo(QFileInfo(run).path()).path();
    return DirectoryHandle(::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
    const DirectoryHandle topDir(::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!topDir.isOpen() || mountOf(topDir.fd(), "", &topInfo) != mount || !topAllows(topInfo))
        return {};
    if (!openPlace(topDir.fd(), *mount).isOpen())
        return {};
    return place;
}

bool makeRunFolder(const QString& run)
{
    const DirectoryHandle top = topOf(run);
    struct statx topInfo {};
    const std::optional<Mount> mount = top.isOpen() ? mountOf(top.fd(), "", &topInfo) : std::nullopt;
    if (!mount || !topAllows(topInfo))
        return false;
    const QByteArray name = QFile::encodeName(QFileInfo(run).fileName());
    // The place goes with the last layer in it: made again when another run's removal took it meanwhile.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DirectoryHandle place = openPlace(top.fd(), *mount);
        if (!place.isOpen())
            return false;
        if (::mkdirat(place.fd(), name.constData(), 0700) == 0)
            return true;
        if (errno != ENOENT)
            return false;
    }
    return false;
}

void removeIfEmpty(const QString& run)
{
    const DirectoryHandle top = topOf(run);
    if (top.isOpen())
        ::unlinkat(top.fd(), QFile::encodeName(placeName()).constData(), AT_REMOVEDIR);
}

bool removeRunFolder(const QString& run)
{
    const DirectoryHandle top = topOf(run);
    if (!top.isOpen())
        return errno == ENOENT;
    const DirectoryHandle place(::openat(top.fd(), QFile::encodeName(placeName()).constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!place.isOpen())
        return errno == ENOENT;
    struct stat info {};
    if (::fstat(place.fd(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return false;
    return treeremoval::remove(place.fd(), QFile::encodeName(QFileInfo(run).fileName()));
}

bool isRunFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && QFileInfo(info.path()).fileName() == placeName() && !QUuid::fromString(info.fileName()).isNull() &&
           !path.contains(QStringLiteral("/../")) && !path.contains(QStringLiteral("/./"));
}

}  // namespace layerplace
