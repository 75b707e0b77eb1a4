#pragma once

#include "BridgeHome.h"
#include "FakeChrome.h"

#include <string>
#include <vector>

namespace chromehost::test {

// Concurrent clients sending requests through one host while a fake Chrome answers each with its id.
struct LoadRun {
    struct Outcome {
        std::vector<std::string> seenByChrome; // request ids in the order Chrome received them
        std::vector<std::string> failures;     // clients whose run did not end with their own reply
    };

    static Outcome run(const BridgeHome& home, FakeChrome& chrome, int clients, int requestsPerClient);
    static std::string idFor(int client, int request);
};

} // namespace chromehost::test
