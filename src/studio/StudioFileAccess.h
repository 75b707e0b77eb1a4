#pragma once

#include <QString>
#include <QUrl>
#include <utility>

// The one gate through which studio code opens a user's file for reading:
// local files only, no ".." component, no credential file, no symbolic link
// in any component, regular files only. The body reads through the very
// descriptor that passed the checks.
namespace StudioFileAccess {

// A descriptor the gate opened; the body may read from it but never closes it.
struct ReadHandle {
    int fd = -1;
};

// An open, checked file: owns its descriptor.
class CheckedFile {
public:
    CheckedFile(int fd, QUrl location) : m_fd(fd), m_location(std::move(location)) {}
    CheckedFile(CheckedFile&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_location(std::move(other.m_location)) {}
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;
    CheckedFile& operator=(CheckedFile&&) = delete;
    ~CheckedFile();

    ReadHandle handle() const { return {m_fd}; }
    const QUrl& location() const { return m_location; }

private:
    int m_fd;
    QUrl m_location;
};

// Runs the checks and opens the file. Throws WorkspaceError: "无法访问该路径。",
// "文件不可读或路径含符号链接。" or "仅支持常规文件。".
CheckedFile open(const QUrl& location);

// Calls body(normalised location, handle) on the checked file and closes the
// descriptor afterwards, also when body throws (its error passes unchanged).
template <typename Body>
auto withCheckedFile(const QUrl& location, Body&& body) -> decltype(body(QUrl(), ReadHandle()))
{
    const CheckedFile file = open(location);
    return std::forward<Body>(body)(file.location(), file.handle());
}

// The normalised location after the same checks, reading nothing.
QUrl checkedFile(const QUrl& location);

// The whole file as text through the gate, with the 1 MB text reader's limits.
QString readText(const QUrl& location);

namespace detail {
// The open used where openat2 is refused: each component opened relative to
// the one before, none followed as a link. -1 with errno on failure.
int openByWalk(const QByteArray& path);
}  // namespace detail

}  // namespace StudioFileAccess
