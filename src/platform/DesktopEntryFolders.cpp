/*
 * Searches the application and configuration folders for the first file that gio could not read
 * without harm, looking at metadata and never opening such a file. unreadable builds the folder
 * lists and runs one Walk over them, application folders first. The Walk carries its entry count
 * and its finding from folder to folder, so a finding ends the whole search.
 */
#include "platform/DesktopEntryFolders.h"

#include "platform/AppPaths.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktopentryfolders {

namespace {

// The starting folder has depth 0, so folders down to depth 8 are listed and those below are not
// entered. As links to folders are followed, this also ends a link that leads back to its parent.
constexpr int kDepth = 8;
// One budget for a whole unreadable() call, not for each folder; "." and ".." count towards it
// too.
constexpr int kEntries = 100'000;

QStringList folders(const char* variable, const QString& own, const QString& fallback)
{
    // The user's own folder comes first, so a file there is named before one in a system folder.
    // An unset or empty variable gives the fallback, and relative parts of the list are dropped.
    QStringList result = {own};
    const QString listed = qEnvironmentVariable(variable);
    for (const QString& folder : (listed.isEmpty() ? fallback : listed).split(u':', Qt::SkipEmptyParts))
        if (folder.startsWith(u'/'))
            result.append(folder);
    return result;
}

bool readByGio(const QByteArray& name, bool applications)
{
    // The ending also takes in names with a desktop prefix, such as gnome-mimeapps.list, in both
    // kinds of folder. The other names matter only below an applications folder.
    if (name.endsWith("mimeapps.list"))
        return true;
    return applications && (name.endsWith(".desktop") || name == "defaults.list" || name == "mimeinfo.cache");
}

bool harmful(const struct stat& info)
{
    // A file of exactly kEntryBound bytes still passes; only a larger one is harmful.
    return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)
        || (S_ISREG(info.st_mode) && qint64(info.st_size) > kEntryBound);
}

struct Walk {
    int visited = 0;
    std::optional<QString> found;

    // folder is open (fd, taken); applications folders are walked down, as gio does.
    void visit(int fd, const QString& path, bool applications, int depth)
    {
        // On success the listing owns fd and closedir closes it; on failure fd is still ours and
        // must be closed by hand.
        DIR* listing = ::fdopendir(fd);
        if (!listing) {
            ::close(fd);
            return;
        }
        while (!found && visited < kEntries) {
            errno = 0;
            const dirent* entry = ::readdir(listing);
            if (!entry)
                break;
            ++visited;
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat info {};
            // Followed, as gio follows links; never opened.
            if (::fstatat(::dirfd(listing), name.constData(), &info, 0) != 0)
                continue;
            const QString child = path + u'/' + QFile::decodeName(name);
            if (S_ISDIR(info.st_mode)) {
                if (applications && depth < kDepth) {
                    // Opened relative to the listing, so the walk goes on from the folder already
                    // open even if its path has been renamed meanwhile.
                    const int next = ::openat(::dirfd(listing), name.constData(),
                                              O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
                    if (next >= 0)
                        visit(next, child, true, depth + 1);
                }
                continue;
            }
            if (readByGio(name, applications) && harmful(info))
                found = child;
        }
        ::closedir(listing);
    }

    void folder(const QString& path, bool applications)
    {
        if (found)
            return;
        // A folder that does not exist or cannot be opened is passed over without a finding.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            visit(fd, path, applications, 0);
    }
};

}  // namespace

std::optional<QString> unreadable()
{
    Walk walk;
    for (const QString& data : folders("XDG_DATA_DIRS", apppaths::dataHome(), QStringLiteral("/usr/local/share:/usr/share")))
        walk.folder(data + QStringLiteral("/applications"), true);
    for (const QString& config : folders("XDG_CONFIG_DIRS", apppaths::configHome(), QStringLiteral("/etc/xdg")))
        walk.folder(config, false);
    return walk.found;
}

QString problem(const QString& path)
{
    return QStringLiteral("「") + path
        + QStringLiteral("」不是可读取的普通文件（是管道、设备或超过 4 MB 的文件），本机应用列表和默认浏览器暂不可用。");
}

}  // namespace desktopentryfolders
