// Engine turns over the fake engine program: 200,000 stream-json text deltas
// through one claude turn (lines per second), and a codex turn on a pooled
// app server against one that starts its own.
#include "base/Async.h"
#include "engines/CodexAppServer.h"
#include "engines/EngineTurn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A temporary home folder whose .local/bin holds the fake engine under the names the caller gives.
// The folder is deleted with the object, so it must outlive the turns run from it.
struct FakeHome {
    QTemporaryDir dir;
    EngineLocations locations;

    explicit FakeHome(const QStringList& programs)
    {
        QDir().mkpath(dir.filePath(".local/bin"));
        for (const QString& name : programs) {
            // Each name gets its own copy of the same program, so one fake can stand in for claude
            // or codex.
            const QString target = dir.filePath(".local/bin/" + name);
            QFile::copy(QStringLiteral(TAMSEL_FAKE_ENGINE), target);
            // The owner's execute bit is set explicitly, as the copy has to be started as a
            // program.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        locations.home = dir.path();
        // Answers "no proxy" at once, so the machine's proxy settings cannot affect a turn.
        locations.proxy = []() -> QCoro::Task<CLISystemProxy> { co_return CLISystemProxy::none(); };
    }
    // Puts a file directly in the home folder, replacing earlier content; StreamJsonDeltas sets
    // its scenario and line count this way before the first turn.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
};

// Sends a single user message and blocks until the turn has finished, so one call is one complete
// turn.
QJsonObject turn(const EngineLocations& locations, OfficialCLIEngine engine, TurnCallbacks callbacks = {})
{
    engineturn::Request request;
    request.engine = engine;
    request.model = QStringLiteral("bench-model");
    request.messages = QJsonArray{QJsonObject{{"role", "user"}, {"content", "go"}}};
    request.callbacks = std::move(callbacks);
    return async::runBlocking(engineturn::complete(locations, request, CancellationToken::none()));
}

void StreamJsonDeltas(benchmark::State& state)
{
    constexpr int kLines = 200'000;
    FakeHome home({QStringLiteral("claude")});
    home.write("scenario", "flood");
    home.write("count", QByteArray::number(kLines));
    qint64 shown = 0;
    TurnCallbacks callbacks;
    // The callback only counts, which keeps the receiver's share small. It holds shown by
    // reference, so shown must live until the last turn ends.
    callbacks.onText = [&](const QString&) { ++shown; };
    for (auto _ : state) {
        const QJsonObject reply = turn(home.locations, OfficialCLIEngine::claude, callbacks);
        benchmark::DoNotOptimize(reply);
    }
    // The rate divides all lines by the elapsed real time: three iterations make 600,000 lines.
    state.counters["lines/s"] = benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(StreamJsonDeltas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void CodexTurn(benchmark::State& state)
{
    const bool pooled = state.range(0) != 0;
    FakeHome home({QStringLiteral("codex")});
    // Apart from the label, the two cases differ only in this setting and in the untimed turn
    // below, which keeps server start-up out of the pooled figure.
    if (pooled)
        home.locations.systemPaths = {QStringLiteral("/usr/bin")};
    if (pooled)
        turn(home.locations, OfficialCLIEngine::codex);  // the server the timed turns reuse
    for (auto _ : state)
        benchmark::DoNotOptimize(turn(home.locations, OfficialCLIEngine::codex));
    // The shared server object outlives this function, so idle servers are dropped here, while the
    // home folder still exists and before another case runs.
    CodexAppServer::shared().discardIdle();
    state.SetLabel(pooled ? "pooled server" : "fresh server");
}
BENCHMARK(CodexTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
