// The Chrome host's request check: any bytes give a verdict without faults,
// and the refusal the host writes back is itself a request it would pass on.
#include "RequestCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using chromehost::RequestCheck;
    if (size > 4 * 1024 * 1024)
        return 0;
    const auto verdict = RequestCheck::check(data, static_cast<std::uint32_t>(size));
    const auto* begin = reinterpret_cast<const char*>(data);
    require(verdict.id.empty() || (verdict.id.data() >= begin && verdict.id.data() + verdict.id.size() <= begin + size),
            "the id lies inside the body");
    if (verdict.refusal.empty())
        return 0;
    char body[512];
    const std::size_t length = RequestCheck::refusalBody(verdict, body, sizeof body);
    require(length > 0, "a refusal always fits");
    const auto again = RequestCheck::check(reinterpret_cast<const unsigned char*>(body), static_cast<std::uint32_t>(length));
    require(again.refusal.empty(), "the refusal is valid JSON");
    require(again.id == verdict.id, "the refusal keeps the id");
    return 0;
}
