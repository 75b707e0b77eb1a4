/*
 * Sets up one bridge home and one fake Chrome, waits for the ready frame, then times whole load
 * runs over that same connection, so start-up stays outside the figure. A lost request ends the
 * case with an error instead of a rate.
 */
#include "BridgeHome.h"
#include "ChildProcess.h"
#include "FakeChrome.h"
#include "LoadRun.h"

#include <benchmark/benchmark.h>

namespace {

using namespace chromehost::test;

// Requests per second through one host: each request is one `--request` process, as the app sends it.
void relayThroughHost(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0));
    constexpr int perClient = 125;
    BridgeHome home;
    FakeChrome chrome(home);
    if (chrome.readFrame() != std::optional<std::string>(kReadyBody)) {
        state.SkipWithError("the host did not start");
        return;
    }
    std::int64_t relayed = 0;
    for (auto _ : state) {
        // With 8 clients one iteration asks for 8 × 125 = 1000 requests; the rate is built from
        // the number Chrome saw, not from this product.
        const LoadRun::Outcome outcome = LoadRun::run(home, chrome, clients, perClient);
        if (!outcome.failures.empty()) {
            state.SkipWithError("a request was lost");
            break;
        }
        relayed += static_cast<std::int64_t>(outcome.seenByChrome.size());
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(relayed), benchmark::Counter::kIsRate);
    chrome.closePort();
    chrome.finish();
}

BENCHMARK(relayThroughHost)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
