/*
 * Takes an exclusive file lock without waiting, and the destructor gives it up.
 */
#include "schedule/ClockLock.h"

#include "base/FileError.h"
#include "base/PrivateFolders.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<ClockLock> ClockLock::acquire(const QString& path)
{
    try {
        privatefolders::make(QFileInfo(path).absolutePath());
    } catch (const FileError&) {
        return nullptr;
    }
    // O_CLOEXEC keeps programs started by exec from inheriting the descriptor, and with it the
    // lock. O_NOFOLLOW refuses a path whose last part is a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ClockLock>(new ClockLock(fd));
}

ClockLock::~ClockLock()
{
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}
