#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

}  // namespace storetest
