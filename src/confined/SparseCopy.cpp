/*
 * Copies a file one data range at a time, leaving its holes unwritten. copy finds each range with
 * lseek and hands it to copyRange, which works at explicit offsets, so moving the source's
 * position does no harm. Once the kernel copy is refused, the shared kernel flag keeps later
 * ranges on plain reads and writes.
 */
#include "confined/SparseCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sparsecopy {

namespace {

// Copies length bytes at offset, through the kernel where it can, else by reading and writing.
bool copyRange(int from, int to, off_t offset, off_t length, bool& kernel)
{
    while (length > 0 && kernel) {
        off_t in = offset;
        off_t out = offset;
        const ssize_t done = ::copy_file_range(from, &in, to, &out, size_t(length), 0);
        if (done > 0) {
            offset += done;
            length -= done;
            continue;
        }
        if (done == 0)
            return length == 0;
        if (errno == EINTR)
            continue;
        // These errors mean the kernel cannot copy between this pair of files; the loop below
        // resumes at the offset already reached. Others, such as a full disk, end the copy.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        kernel = false;
    }
    char buffer[1 << 16];
    while (length > 0) {
        const ssize_t got = ::pread(from, buffer, size_t(std::min<off_t>(length, off_t(sizeof buffer))), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = ::pwrite(to, buffer + put, size_t(got - put), offset + put);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return false;
            put += wrote;
        }
        offset += got;
        length -= got;
    }
    return true;
}

}  // namespace

bool copy(int from, int to)
{
    struct stat info {};
    if (::fstat(from, &info) != 0)
        return false;
    const off_t size = info.st_size;
    bool kernel = true;
    for (off_t at = 0; at < size;) {
        off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0) {
            // No data past at (a hole to the end), or a file system that cannot tell: then all of it is data.
            if (errno == ENXIO)
                break;
            if (errno != EINVAL)
                return false;
            data = at;
        }
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0)
            hole = size;
        // With a size of 1 MiB and data only from 64 to 128 KiB, this copies 64 KiB, and the next
        // SEEK_DATA ends the loop with ENXIO. The min keeps a file that grows meanwhile to the
        // size first seen.
        if (!copyRange(from, to, data, std::min(hole, size) - data, kernel))
            return false;
        at = hole;
    }
    // A hole at the end was never written, so only this gives the target its full length.
    return ::ftruncate(to, size) == 0;
}

}  // namespace sparsecopy
