// Chrome operations per second through ChromeTabPlugin::request: one
// TamselChromeHost --request per operation, the long-lived host, and a fake
// Chrome answering on its standard streams. Small replies, and replies of
// about 1 MB (a screenshot's size).
#include "base/Async.h"
#include "support/FakeChromeBridge.h"
#include "web/ChromeTabPlugin.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

void Requests(benchmark::State& state)
{
    FakeChromeBridge bridge;
    const QString result(state.range(0), u'x');
    bridge.startAnswering(result);
    const ChromeTabPlugin plugin(bridge.setup());
    for (auto _ : state)
        benchmark::DoNotOptimize(async::runBlocking(plugin.request(QStringLiteral("read"))));
    state.SetItemsProcessed(state.iterations());
    bridge.stop();
}
BENCHMARK(Requests)->Arg(16)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
