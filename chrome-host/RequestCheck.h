#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace chromehost {

// What Chromium takes from a native host: a message of at most 1 MB holding one JSON value. A
// request that breaks either rule would make it drop the host, so the host answers it itself.
class RequestCheck {
public:
    // Containers nested deeper than this are refused (Chromium's reader stops before 200).
    static constexpr int kMaxDepth = 100;
    // Longer ids are left out of the refusal.
    static constexpr std::size_t kMaxIdBytes = 200;

    struct Verdict {
        // Empty when the request may go to Chrome; else the refusal's Chinese text.
        std::string_view refusal;
        // The request's top-level "id" string as written, escapes included; empty when none.
        std::string_view id;
    };

    static Verdict check(const unsigned char* body, std::uint32_t length);

    // A JSON object {"id":…,"error":refusal} in `out`; its length, or 0 when it does not fit.
    static std::size_t refusalBody(const Verdict& verdict, char* out, std::size_t capacity);
};

} // namespace chromehost
