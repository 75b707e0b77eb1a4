/*
 * Groups covered files by parent folder and prepares, for each folder that qualifies, a directory
 * of empty files to lay over it. make gathers the names per folder, tests the folder against the
 * paths to keep apart, and lets makeMask build the directory. A folder that fails the test or the
 * build hands its files back to be covered singly. Nothing is mounted here.
 */
#include "platform/CoverMasks.h"

#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace covermasks {

namespace {

bool within(const QString& path, const QString& folder)
{
    // The added slash keeps siblings out: /a/bc starts with /a/b but does not lie in it. The root
    // folder needs its own test, because adding a slash to it would give "//".
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

// An empty, read-only file named name in the mask folder at fd.
bool addEmpty(int fd, const QString& name)
{
    const int file = ::openat(fd, QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
    if (file < 0)
        return false;
    ::close(file);
    return true;
}

// The mask of folder at path, holding names; false when it could not be made whole.
bool makeMask(const QString& folder, const QStringList& names, const QString& path)
{
    const QByteArray place = QFile::encodeName(path);
    struct stat shown {};
    if (::lstat(QFile::encodeName(folder).constData(), &shown) != 0 || !S_ISDIR(shown.st_mode))
        return false;
    if (::mkdir(place.constData(), 0700) != 0)
        return false;
    const int fd = ::open(place.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool whole = std::all_of(names.begin(), names.end(), [&](const QString& name) { return addEmpty(fd, name); });
    // The merged folder shows the top layer's mode and times: the folder's own.
    const struct timespec times[2] = {shown.st_atim, shown.st_mtim};
    // Mode and times go on last: a folder mode without write permission could stop the files from
    // being created, and each creation would change the modification time again.
    whole = whole && ::fchmod(fd, shown.st_mode & 0777) == 0 && ::futimens(fd, times) == 0;
    ::close(fd);
    return whole;
}

}  // namespace

Split make(const QStringList& files, const QStringList& apart, const QString& root)
{
    Split out;
    QStringList folders;
    QHash<QString, QStringList> names;
    for (const QString& file : files) {
        const qsizetype slash = file.lastIndexOf(u'/');
        // For "/name" the slash is at 0 and the folder stays empty; separate refuses it, and the
        // join further down gives "/name" again.
        const QString folder = slash > 0 ? file.left(slash) : QString();
        QStringList& held = names[folder];
        // An empty list means the folder is new, so folders keeps the order of first appearance,
        // which iterating the hash would not.
        if (held.isEmpty())
            folders.append(folder);
        const QString name = file.mid(slash + 1);
        if (!held.contains(name))
            held.append(name);
    }
    const auto separate = [&](const QString& folder) {
        const auto apartFrom = [&](const QString& other) { return !within(folder, other) && !within(other, folder); };
        return !folder.isEmpty() && apartFrom(root) && std::all_of(apart.begin(), apart.end(), apartFrom);
    };
    bool rootMade = false;
    int made = 0;
    for (const QString& folder : std::as_const(folders)) {
        const QStringList& held = names[folder];
        if (held.size() >= kAtLeast && separate(folder)) {
            rootMade = rootMade || ::mkdir(QFile::encodeName(root).constData(), 0700) == 0;
            // The number is used up even when the mask fails, so a half-built directory 0 cannot
            // make the mkdir of the next mask fail.
            const QString mask = root + u'/' + QString::number(made++);
            if (rootMade && makeMask(folder, held, mask)) {
                out.masks.append({folder, mask});
                continue;
            }
        }
        for (const QString& name : held)
            out.files.append(folder + u'/' + name);
    }
    return out;
}

}  // namespace covermasks
