/*
 * Builds, checks and transfers the messages exchanged with the host: a four-byte length in the
 * machine's own byte order, then a JSON body of that size. Some functions work on bytes in memory,
 * the others on non-blocking descriptors, where they try the transfer first and poll only when it
 * cannot proceed. Both ways of parsing a frame refuse a length of zero or above kMaxBody.
 */
#include "FrameIo.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace chromehost::test {

std::string lengthField(std::uint32_t length)
{
    std::string field(4, '\0');
    std::memcpy(field.data(), &length, 4);
    return field;
}

std::string frame(std::string_view body)
{
    return lengthField(static_cast<std::uint32_t>(body.size())) + std::string(body);
}

std::string requestBody(std::string_view id, std::size_t size)
{
    const std::string head = "{\"text\":\"";
    const std::string tail = "\",\"op\":\"echo\",\"id\":\"" + std::string(id) + "\",\"until\":1.0}";
    const std::size_t fixed = head.size() + tail.size();
    // The fixed parts take 43 bytes plus the id. With the id "a" that is 44, so a size of 100 adds
    // 56 of padding, while a size of 10 adds none and the body stays at 44.
    const std::size_t padding = size > fixed ? size - fixed : 0;
    return head + std::string(padding, 'x') + tail;
}

std::string replyBody(std::string_view id, std::string_view result)
{
    return "{\"id\":\"" + std::string(id) + "\",\"result\":\"" + std::string(result) + "\"}";
}

std::optional<std::string> idOf(std::string_view body)
{
    // This is a text search, not a JSON parse: the first match counts and the value ends at the
    // next quote, so an id must not contain one.
    constexpr std::string_view key = "\"id\":\"";
    const auto start = body.find(key);
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto from = start + key.size();
    const auto end = body.find('"', from);
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(body.substr(from, end - from));
}

std::optional<std::string> onlyFrameBody(std::string_view bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data(), 4);
    // The sizes must match exactly, which refuses both a cut frame and extra bytes: a length of 10
    // needs 14 bytes in all.
    if (length == 0 || length > kMaxBody || bytes.size() != 4 + std::size_t{length})
        return std::nullopt;
    return std::string(bytes.substr(4));
}

namespace {

bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        // Also true on a hang-up or error; the caller's next read or write then reports it.
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

bool readExactly(int fd, char* data, std::size_t size, int timeoutMs)
{
    while (size > 0) {
        const ssize_t moved = ::read(fd, data, size);
        if (moved > 0) {
            data += moved;
            size -= static_cast<std::size_t>(moved);
        } else if (moved == 0) {
            return false;
        } else if (errno == EAGAIN || errno == EINTR) {
            // The timeout limits each silence, not the whole transfer, so a peer that keeps
            // sending slowly may take longer in total.
            if (!waitFor(fd, POLLIN, timeoutMs))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool writeExactly(int fd, std::string_view bytes, int timeoutMs)
{
    while (!bytes.empty()) {
        const ssize_t moved = ::write(fd, bytes.data(), bytes.size());
        if (moved > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(moved));
        } else if (moved < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, timeoutMs))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

std::optional<std::string> readFrame(int fd, int timeoutMs)
{
    char field[4];
    if (!readExactly(fd, field, 4, timeoutMs))
        return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, field, 4);
    // Checked before the body is allocated, since a garbled length could otherwise ask for almost
    // 4 GiB.
    if (length == 0 || length > kMaxBody)
        return std::nullopt;
    std::string body(length, '\0');
    if (!readExactly(fd, body.data(), length, timeoutMs))
        return std::nullopt;
    return body;
}

} // namespace chromehost::test
