#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace storetest {

// Drops the file's pages from the page cache; false when some stay.
inline bool evicted(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool dropped = ::fstat(fd, &info) == 0 && ::fdatasync(fd) == 0
                   && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    void* mapped = dropped ? ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (mapped != MAP_FAILED) {
        std::vector<unsigned char> resident((size_t(info.st_size) + 4095) / 4096);
        dropped = ::mincore(mapped, size_t(info.st_size), resident.data()) == 0
                  && std::any_of(resident.begin(), resident.end(), [](unsigned char bits) { return (bits & 1) == 0; });
        ::munmap(mapped, size_t(info.st_size));
    }
    ::close(fd);
    return dropped;
}

// Whether a file's pages in folder can leave the page cache: not on a
// filesystem whose pages are the files themselves.
inline bool evictableAt(const QString& folder)
{
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type != 0x01021994UL && type != 0x858458f6UL;  // tmpfs, ramfs
}

// A folder for files whose pages are to be evicted: the temporary folder,
// else /var/tmp or the test's own build folder; empty when all of them
// keep their files in memory.
inline QString evictablePlace()
{
    const QStringList candidates{QDir::tempPath(), QStringLiteral("/var/tmp"),
                                 QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2)};
    for (const QString& folder : candidates)
        if (!folder.isEmpty() && QFileInfo(folder).isWritable() && evictableAt(folder))
            return folder;
    return {};
}

inline constexpr const char* kNoEvictablePlace =
    "the temporary folder, /var/tmp and the build folder all keep their files in memory: no page can be evicted";

// A throwaway folder, made in evictablePlace() when evictable is asked for
// and in the temporary folder otherwise.
class CacheTestFolder {
public:
    explicit CacheTestFolder(bool evictable = false)
        : dir_(evictable ? evictablePlace() + QStringLiteral("/tamsel-evictable-XXXXXX") : QDir::tempPath() + QStringLiteral("/tamsel-XXXXXX"))
    {
    }
    bool isValid() const { return dir_.isValid(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

}  // namespace storetest
