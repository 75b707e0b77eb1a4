/*
 * Sends a thousand requests from eight parallel clients through one host, then checks that none is
 * lost, repeated or out of order within its client and that the host still ends with code 0.
 */
#include "HostTestSupport.h"
#include "LoadRun.h"

#include <map>
#include <set>

namespace chromehost::test {
namespace {

using BridgeLoadTest = HostTest;

TEST_F(BridgeLoadTest, EightClientsRelayAThousandRequestsInOrder)
{
    constexpr int clients = 8;
    constexpr int perClient = 125;
    auto chrome = startHost();
    const LoadRun::Outcome outcome = LoadRun::run(home, *chrome, clients, perClient);

    EXPECT_EQ(outcome.failures, std::vector<std::string>{});
    ASSERT_EQ(outcome.seenByChrome.size(), std::size_t{clients * perClient});
    EXPECT_EQ(std::set<std::string>(outcome.seenByChrome.begin(), outcome.seenByChrome.end()).size(),
              outcome.seenByChrome.size());
    // Each client's requests reach Chrome in the order it sent them.
    std::map<int, int> next;
    for (const std::string& id : outcome.seenByChrome) {
        // For C3-17, stoi stops at the dash and gives client 3; the request is 17, which must
        // equal the number already seen from that client, counted from zero.
        const int client = std::stoi(id.substr(1));
        const int request = std::stoi(id.substr(id.find('-') + 1));
        EXPECT_EQ(request, next[client]++) << id;
    }

    chrome->closePort();
    expectEnded(*chrome, 0);
}

} // namespace
} // namespace chromehost::test
