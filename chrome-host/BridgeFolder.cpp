#include "BridgeFolder.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chromehost {

bool BridgeFolder::locate(char (&path)[kPathCapacity])
{
    int length = -1;
    // A relative XDG_DATA_HOME is invalid and ignored, as for every XDG base directory.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        length = std::snprintf(path, sizeof path, "%s/Tamsel/ChromeBridge", dataHome);
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return false;
        length = std::snprintf(path, sizeof path, "%s/.local/share/Tamsel/ChromeBridge", home);
    }
    return length >= 0 && static_cast<std::size_t>(length) < sizeof path;
}

bool BridgeFolder::enter(const char* path)
{
    // Checked and entered through one descriptor, so the folder cannot be swapped in between.
    const int folder = ::open(path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat info {};
    const bool entered = ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0
        && ::fchdir(folder) == 0;
    ::close(folder);
    return entered;
}

} // namespace chromehost
