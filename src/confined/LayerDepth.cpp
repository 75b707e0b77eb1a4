#include "confined/LayerDepth.h"

#include "confined/TreeRemoval.h"
#include "projects/process/DirectoryHandle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace layerdepth {

bool fits(int dir, int levels, qsizetype bytes)
{
    for (const QByteArray& name : treeremoval::namesIn(dir)) {
        struct stat info {};
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
            continue;
        if (levels < 1 || name.size() + 1 > bytes)
            return false;
        int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        bool opened = false;
        if (fd < 0 && errno == EACCES && ::fchmodat(dir, name.constData(), (info.st_mode & 07777) | 0700, 0) == 0) {
            opened = true;
            fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // One that cannot be opened is refused where the layer is applied, with its own reason.
        const DirectoryHandle below(fd);
        const bool deeper = !below.isOpen() || fits(below.fd(), levels - 1, bytes - name.size() - 1);
        // Its mode is the run's again, for the apply to give the user's folder.
        if (opened && (!below.isOpen() || ::fchmod(below.fd(), info.st_mode & 07777) != 0))
            ::fchmodat(dir, name.constData(), info.st_mode & 07777, 0);
        if (!deeper)
            return false;
    }
    return true;
}

}  // namespace layerdepth
