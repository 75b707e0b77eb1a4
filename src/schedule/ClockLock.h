#pragma once

#include <QString>
#include <memory>

// An exclusive flock on a file, held while the object lives; a second
// process (or a second open of the file) does not get it.
class ClockLock {
public:
    // None when another holder has the lock or the file cannot be opened.
    static std::unique_ptr<ClockLock> acquire(const QString& path);
    ~ClockLock();

    ClockLock(const ClockLock&) = delete;
    ClockLock& operator=(const ClockLock&) = delete;

private:
    explicit ClockLock(int fd) : m_fd(fd) {}
    int m_fd;
};
