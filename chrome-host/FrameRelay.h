#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#ifndef TAMSEL_CHROME_HOST_WAIT_MS
#define TAMSEL_CHROME_HOST_WAIT_MS 18000
#endif

#ifndef TAMSEL_CHROME_HOST_CLIENT_WAIT_MS
#define TAMSEL_CHROME_HOST_CLIENT_WAIT_MS 2000
#endif

namespace chromehost {

// Moves length-prefixed frames (4-byte native-order length, then the body) between descriptors.
// A transfer waits at most kWaitMs for each silence of its descriptor, unless it is given a
// deadline for the whole frame.
class FrameRelay {
public:
    static constexpr std::uint32_t kMaxBody = 2097152;
    // Chromium drops a host that sends it a larger message.
    static constexpr std::uint32_t kMaxToChrome = 1048576;
    static constexpr int kWaitMs = TAMSEL_CHROME_HOST_WAIT_MS;
    // A client writes its whole request as soon as it has connected; one that does not is dropped
    // after this long, so that it cannot hold the host.
    static constexpr int kClientWaitMs =
        TAMSEL_CHROME_HOST_CLIENT_WAIT_MS < kWaitMs ? TAMSEL_CHROME_HOST_CLIENT_WAIT_MS : kWaitMs;

    enum class Outcome { Relayed, ReadFailed, WriteFailed };
    // Why the last readFrame gave no frame.
    enum class ReadEnd {
        None,
        Closed,    // end of file before the frame's first byte: the sender closed between frames
        BadLength, // a length of 0 or over kMaxBody
        Cut,       // end of file inside the frame
        Silent,    // the sender stopped inside the frame past the wait
        Broken,    // the read itself failed
    };

    // Reads one whole frame from `from` before writing any of it to `to`, so a bad or silent sender
    // never leaves a partial frame on `to`. A write failure may have left part of the frame on `to`.
    static Outcome relay(int from, int to);

    // Reads one whole frame into the process's frame buffer; its body length, or none for a bad,
    // cut or silent frame. wholeMs > 0 bounds the whole frame, else each silence waits kWaitMs.
    static std::optional<std::uint32_t> readFrame(int fd, int wholeMs = 0);
    static ReadEnd lastReadEnd();
    // The frame buffer as the last readFrame left it: the length field, then the body.
    static const unsigned char* frameData();
    static const unsigned char* frameBody() { return frameData() + 4; }

    // Milliseconds of the monotonic clock, which deadlines are given in.
    static long long nowMs();
    // deadline < 0: each silence waits kWaitMs.
    static bool readAll(int fd, void* data, std::size_t size, long long deadline = -1);
    static bool writeAll(int fd, const void* data, std::size_t size);
    // Writes body as one frame.
    static bool writeFrame(int fd, const void* body, std::uint32_t length);
};

} // namespace chromehost
