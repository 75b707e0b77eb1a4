/*
 * Passes a file descriptor from owner to owner by move alone, with -1 standing for none.
 */
#pragma once

#include <utility>

// Owns one open descriptor and closes it when dropped.
class DirectoryHandle {
public:
    DirectoryHandle() = default;
    explicit DirectoryHandle(int fd) : m_fd(fd) {}
    DirectoryHandle(DirectoryHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle();

    // Only lent: the handle still closes it, so the caller must not.
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // From here on the caller must close the descriptor; the destructor finds -1 and leaves it
    // alone.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};
