// The Chrome host's frame relay: a stream of length-prefixed frames goes
// across whole frames only, up to the first frame that is bad or cut short.
#include "FrameRelay.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

// The frames a correct relay passes on, byte for byte.
std::string expectedOutput(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    std::size_t at = 0;
    while (size - at >= 4) {
        std::uint32_t length = 0;
        std::memcpy(&length, data + at, 4);
        if (length == 0 || length > chromehost::FrameRelay::kMaxBody || size - at - 4 < length)
            break;
        out.append(reinterpret_cast<const char*>(data + at), 4 + std::size_t{length});
        at += 4 + std::size_t{length};
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int in[2];
    int out[2];
    require(::pipe(in) == 0 && ::pipe(out) == 0, "pipes");

    std::thread writer([&] {
        chromehost::FrameRelay::writeAll(in[1], data, size);
        ::close(in[1]);
    });
    std::string received;
    std::thread reader([&] {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, std::size_t(n));
    });

    chromehost::FrameRelay::Outcome outcome;
    while ((outcome = chromehost::FrameRelay::relay(in[0], out[1])) == chromehost::FrameRelay::Outcome::Relayed) {
    }
    ::close(out[1]);
    ::close(in[0]);
    writer.join();
    reader.join();
    ::close(out[0]);

    require(outcome == chromehost::FrameRelay::Outcome::ReadFailed, "the stream ends in a failed read");
    require(received == expectedOutput(data, size), "whole frames only, in order");
    return 0;
}
