#pragma once

#include "BridgeHome.h"
#include "FrameIo.h"
#include "HostPrograms.h"
#include "UniqueFd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chromehost::test {

// One run of `TamselChromeHost --request` as the app makes it: the input written and closed,
// the output read to its end, then the exit awaited.
struct ClientRun {
    std::optional<int> status;
    std::string output;
    std::string errors;

    static ClientRun run(const BridgeHome& home, std::string_view input,
                         const std::string& program = hostProgram(),
                         const std::vector<std::string>& arguments = {"--request"});
};

// A socket connected to the host's bridge.sock, bypassing the client program.
UniqueFd connectToHost(const BridgeHome& home);

} // namespace chromehost::test
