#include "FrameRelay.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace chromehost {

namespace {

// The one frame buffer of the process: the length field as read, then the body.
alignas(4) unsigned char frame[4 + FrameRelay::kMaxBody];

// deadline < 0: wait kWaitMs; else until that monotonic time.
bool waitFor(int fd, short events, long long deadline = -1)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        int timeout = FrameRelay::kWaitMs;
        if (deadline >= 0)
            timeout = static_cast<int>(std::clamp(deadline - FrameRelay::nowMs(), 0LL, static_cast<long long>(INT_MAX)));
        const int ready = ::poll(&entry, 1, timeout);
        if (ready > 0)
            return true; // readiness, hang-up or error: the transfer tells which
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool retryable(int error)
{
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

FrameRelay::ReadEnd lastEnd = FrameRelay::ReadEnd::None;

// Reads size bytes; None when all came, else why not (Closed only when none came).
FrameRelay::ReadEnd readExactly(int fd, unsigned char* at, std::size_t size, long long deadline)
{
    const std::size_t wanted = size;
    while (size > 0) {
        if (!waitFor(fd, POLLIN, deadline))
            return FrameRelay::ReadEnd::Silent;
        const ssize_t moved = ::read(fd, at, size);
        if (moved > 0) {
            at += moved;
            size -= static_cast<std::size_t>(moved);
        } else if (moved == 0) {
            return size == wanted ? FrameRelay::ReadEnd::Closed : FrameRelay::ReadEnd::Cut;
        } else if (!retryable(errno)) {
            return FrameRelay::ReadEnd::Broken;
        }
    }
    return FrameRelay::ReadEnd::None;
}

} // namespace

long long FrameRelay::nowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool FrameRelay::readAll(int fd, void* data, std::size_t size, long long deadline)
{
    return readExactly(fd, static_cast<unsigned char*>(data), size, deadline) == ReadEnd::None;
}

bool FrameRelay::writeAll(int fd, const void* data, std::size_t size)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    // A blocking pipe that polls writable takes PIPE_BUF bytes without blocking; more could stall
    // past the wait limit, so blocking descriptors (standard output) are written in such chunks.
    const std::size_t chunk = (flags & O_NONBLOCK) ? size : PIPE_BUF;
    const auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        if (!waitFor(fd, POLLOUT))
            return false;
        const ssize_t moved = ::write(fd, at, std::min(size, chunk));
        if (moved > 0) {
            at += moved;
            size -= static_cast<std::size_t>(moved);
        } else if (moved == 0 || !retryable(errno)) {
            return false;
        }
    }
    return true;
}

bool FrameRelay::writeFrame(int fd, const void* body, std::uint32_t length)
{
    unsigned char field[4];
    std::memcpy(field, &length, 4);
    return writeAll(fd, field, sizeof field) && writeAll(fd, body, length);
}

std::optional<std::uint32_t> FrameRelay::readFrame(int fd, int wholeMs)
{
    const long long deadline = wholeMs > 0 ? FrameRelay::nowMs() + wholeMs : -1;
    lastEnd = readExactly(fd, frame, 4, deadline);
    if (lastEnd != ReadEnd::None)
        return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, frame, sizeof length);
    if (length == 0 || length > kMaxBody) {
        lastEnd = ReadEnd::BadLength;
        return std::nullopt;
    }
    lastEnd = readExactly(fd, frame + 4, length, deadline);
    if (lastEnd == ReadEnd::Closed)
        lastEnd = ReadEnd::Cut; // the length came: the frame was begun
    if (lastEnd != ReadEnd::None)
        return std::nullopt;
    return length;
}

FrameRelay::ReadEnd FrameRelay::lastReadEnd()
{
    return lastEnd;
}

const unsigned char* FrameRelay::frameData()
{
    return frame;
}

FrameRelay::Outcome FrameRelay::relay(int from, int to)
{
    const std::optional<std::uint32_t> length = readFrame(from);
    if (!length)
        return Outcome::ReadFailed;
    if (!writeAll(to, frame, 4 + std::size_t{*length}))
        return Outcome::WriteFailed;
    return Outcome::Relayed;
}

} // namespace chromehost
