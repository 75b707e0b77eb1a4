#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

// Which file an entry of a working folder is, as a run's start saw it: its
// type, device and inode, size and modification and change times. Any
// write, replacement or removal by the user meanwhile changes one of them.
struct FileIdentity {
    mode_t type = 0;  // the S_IFMT bits
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity of(const struct stat& info);

    bool operator==(const FileIdentity& other) const;
    // The same file, its change time left out (a rename sets that).
    bool sameContent(const FileIdentity& other) const;
};
