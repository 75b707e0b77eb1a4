#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// Small helpers shared by the process launchers of this folder.
namespace processhandles {

// A pidfd for pid (close-on-exec), or -1 where the kernel has none.
inline int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// The argv or envp array of a launch, owning its strings.
struct CStrings {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;

    void add(QByteArray value) { storage.push_back(std::move(value)); }
    char** finish()
    {
        pointers.clear();
        for (auto& s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

}  // namespace processhandles
