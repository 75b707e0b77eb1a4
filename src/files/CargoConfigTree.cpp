#include "files/CargoConfigTree.h"

#include "base/RawName.h"
#include "files/CargoConfigFiles.h"
#include "files/CargoConfigReads.h"
#include "files/ToolchainFiles.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace cargoconfigtree {

namespace {

constexpr int kMaxDepth = 256;
constexpr qint64 kMaxAskingMs = 20000;

// Whether the configuration in the ".cargo" of the folder open as dir may include another file. Through links,
// as cargo reads it; never a pipe.
bool includes(int dir)
{
    const int cargo = ::openat(dir, ".cargo", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cargo < 0)
        return errno != ENOENT && errno != ENOTDIR;
    const struct Closed {
        int fd;
        ~Closed() { ::close(fd); }
    } closed{cargo};
    for (const char* name : {"config.toml", "config"}) {
        const int fd = ::openat(cargo, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            return true;
        }
        // What is not a regular file, too large or unread may include anything.
        if (cargoconfigreads::mayInclude(toolchainfiles::regularTextOf(fd, cargoconfigfiles::kMaxSize)))
            return true;
    }
    return false;
}

// The folders below the one open as dir (at path) whose configuration may include another file; false past the
// entries or the depth looked at.
bool walk(int dir, const QByteArray& path, int depth, qsizetype& count, QList<QString>& found)
{
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return true;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    bool cargo = false;
    QList<QByteArray> folders;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (++count > kMaxEntries)
            return false;
        if (name == ".cargo")
            cargo = true;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            folder = ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (folder)
            folders.append(name);
    }
    if (cargo && includes(::dirfd(listing)))
        found.append(rawname::decoded(path));
    if (depth >= kMaxDepth && !folders.isEmpty())
        return false;
    for (const QByteArray& name : std::as_const(folders)) {
        const int child = ::openat(::dirfd(listing), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0 && !walk(child, path + '/' + name, depth + 1, count, found))
            return false;
    }
    return true;
}

}  // namespace

std::optional<QList<QString>> includingFolders(const QString& top)
{
    const QByteArray path = rawname::encoded(top);
    const int dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return QList<QString>{};
    qsizetype count = 0;
    QList<QString> found;
    if (!walk(dir, path, 0, count, found))
        return std::nullopt;
    return found;
}

QSet<QByteArray> read(const QString& top, const QHash<QString, QList<QByteArray>>& byFolder)
{
    QSet<QByteArray> read;
    QList<QByteArray> rest;
    for (auto it = byFolder.begin(); it != byFolder.end(); ++it)
        read += cargoconfigreads::readIn(it.key(), top, it.value(), true);
    for (const QList<QByteArray>& paths : byFolder) {
        for (const QByteArray& path : paths) {
            if (!read.contains(path))
                rest.append(path);
        }
    }
    if (rest.isEmpty() || top.isEmpty())
        return read;
    const std::optional<QList<QString>> folders = includingFolders(top);
    if (!folders || folders->size() > kMaxFolders)
        return read + QSet<QByteArray>(rest.begin(), rest.end());
    // Past a while the rest are taken as read.
    QElapsedTimer spent;
    spent.start();
    for (const QString& folder : *folders) {
        if (spent.elapsed() > kMaxAskingMs)
            return read + QSet<QByteArray>(rest.begin(), rest.end());
        // A folder asked, or one above it, is asked of all that it includes already.
        const bool asked = std::any_of(byFolder.keyBegin(), byFolder.keyEnd(), [&](const QString& place) {
            return place == folder || place.startsWith(folder + u'/');
        });
        if (asked)
            continue;
        const QSet<QByteArray> more = cargoconfigreads::readIn(folder, top, rest, false);
        read += more;
        rest.removeIf([&](const QByteArray& path) { return more.contains(path); });
        if (rest.isEmpty())
            break;
    }
    return read;
}

}  // namespace cargoconfigtree
