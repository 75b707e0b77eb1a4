#pragma once

#include <cstddef>
#include <cstdint>

#ifndef TAMSEL_CHROME_HOST_WAIT_MS
#define TAMSEL_CHROME_HOST_WAIT_MS 18000
#endif

namespace chromehost {

// Moves length-prefixed frames (4-byte native-order length, then the body) between descriptors.
// Every read or write waits at most kWaitMs for its descriptor; the limit covers each silence, not the frame.
class FrameRelay {
public:
    static constexpr std::uint32_t kMaxBody = 2097152;
    static constexpr int kWaitMs = TAMSEL_CHROME_HOST_WAIT_MS;

    enum class Outcome { Relayed, ReadFailed, WriteFailed };

    // Reads one whole frame from `from` before writing any of it to `to`, so a bad or silent sender
    // never leaves a partial frame on `to`. A write failure may have left part of the frame on `to`.
    static Outcome relay(int from, int to);

    static bool readAll(int fd, void* data, std::size_t size);
    static bool writeAll(int fd, const void* data, std::size_t size);
};

} // namespace chromehost
