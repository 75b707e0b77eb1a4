#include "files/AskFolder.h"

#include "base/PrivateFolders.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether folder is a real folder of this user's that no one else may enter, mended to 0700 when it is ours
// and mend is asked.
bool usersAlone(const QString& folder, bool mend = true)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                      ((info.st_mode & 077) == 0 || (mend && ::fchmod(fd, 0700) == 0));
    ::close(fd);
    return ours;
}

}  // namespace

QString AskFolder::root()
{
    // The session's runtime folder first: nothing a tool climbs to lies above it, where the user's home holds the
    // user's own configuration (~/.cargo, ~/.yarnrc), which the asks leave out.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/') && usersAlone(runtime, false))
        return QDir::cleanPath(runtime) + QStringLiteral("/tamsel-asks");
    return apppaths::cacheHome() + QStringLiteral("/Tamsel/asks");
}

AskFolder::AskFolder()
{
    const QString place = root();
    if (!apppaths::ensureFolder(place) || !usersAlone(place))
        return;
    auto folder = std::make_unique<QTemporaryDir>(place + QStringLiteral("/ask-XXXXXX"));
    if (folder->isValid() && usersAlone(folder->path()))
        m_folder = std::move(folder);
}

bool AskFolder::isValid() const
{
    return m_folder != nullptr;
}

QString AskFolder::path() const
{
    return m_folder ? m_folder->path() : QString();
}

QString AskFolder::filePath(const QString& name) const
{
    return m_folder ? m_folder->filePath(name) : QString();
}
