// Load and save of a large history (2,000 conversations of 50 messages, about
// 50 MB) beside a raw write of the same bytes. The save runs on the history
// writer's thread while the main thread only waits for it. The load's parts:
// the reader over bytes in memory, and Qt's tree path it replaced (parse, then
// the records from the tree). Arg 0 is that history, 1 a run-heavy one (every
// reply with a run of operations, file writes carrying their text).
#include "GeneratedHistory.h"
#include "RunHeavyHistory.h"
#include "base/AtomicFile.h"
#include "store/HistoryDiskWriter.h"
#include "store/HistoryDocument.h"
#include "store/HistoryJsonReader.h"
#include "store/HistoryLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <thread>

namespace {

struct Fixture {
    QTemporaryDir dir;
    History history;
    QByteArray bytes;
    QString path;

    explicit Fixture(int kind)
    {
        history = kind == 1 ? storetest::runHeavyHistory() : storetest::generatedHistory(2000, 50, 380);
        bytes = historydocument::encode(history);
        path = dir.filePath(QStringLiteral("workspace.json"));
        atomicfile::write(path, bytes);
    }
    static Fixture& shared(int kind = 0)
    {
        static std::map<int, std::unique_ptr<Fixture>> fixtures;
        auto& fixture = fixtures[kind];
        if (!fixture)
            fixture = std::make_unique<Fixture>(kind);
        return *fixture;
    }
    static Fixture& of(benchmark::State& state)
    {
        const int kind = state.range(0) == 1 ? 1 : 0;
        state.SetLabel(kind == 1 ? "runHeavy" : "plain");
        return shared(kind);
    }
};

void setRate(benchmark::State& state, qsizetype bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["MB"] = double(bytes) / 1e6;
}

// The raw write's time per fixture, measured before the save is.
std::map<int, double>& rawWriteMs()
{
    static std::map<int, double> times;
    return times;
}

// Read, decode and build the records, as the store does at start.
void loadHistory(benchmark::State& state)
{
    Fixture& fixture = Fixture::of(state);
    for (auto _ : state) {
        HistoryLoad load = historyloader::read(fixture.path, QDateTime::currentDateTimeUtc());
        if (load.outcome != HistoryLoad::Outcome::loaded) {
            state.SkipWithError("the history did not load");
            break;
        }
        benchmark::DoNotOptimize(load.history.conversations.size());
        state.PauseTiming();
        load = HistoryLoad();
        state.ResumeTiming();
    }
    setRate(state, fixture.bytes.size());
}

// Encode and write atomically with fsync on the writer's thread; the calling
// thread only submits and waits.
void saveHistory(benchmark::State& state)
{
    Fixture& fixture = Fixture::of(state);
    HistoryDiskWriter writer;
    const auto caller = std::this_thread::get_id();
    bool offCaller = true;
    HistoryDiskWriter probe([&](const QString& path, const QByteArray& data) {
        offCaller = offCaller && std::this_thread::get_id() != caller;
        atomicfile::write(path, data);
    });
    probe.write(fixture.history, fixture.path);
    if (!offCaller) {
        state.SkipWithError("the save ran on the calling thread");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        writer.write(fixture.history, fixture.path);
    const double ms = double(clock.nsecsElapsed()) / 1e6 / double(state.iterations());
    setRate(state, fixture.bytes.size());
    const auto raw = rawWriteMs().find(int(state.range(0)));
    if (raw != rawWriteMs().end() && raw->second > 0) {
        state.counters["rawMs"] = raw->second;
        state.counters["vsRaw"] = ms / raw->second;
    }
}

// The same bytes written raw (atomic file with fsync), for comparison.
void rawWrite(benchmark::State& state)
{
    Fixture& fixture = Fixture::of(state);
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        atomicfile::write(fixture.path, fixture.bytes);
    rawWriteMs()[int(state.range(0))] = double(clock.nsecsElapsed()) / 1e6 / double(state.iterations());
    setRate(state, fixture.bytes.size());
}

// The two halves of the Qt tree path: the JSON parse, then the records from the tree.
void qtParseOnly(benchmark::State& state)
{
    Fixture& fixture = Fixture::shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(fixture.bytes).object().size());
    setRate(state, fixture.bytes.size());
}

void recordsFromTree(benchmark::State& state)
{
    Fixture& fixture = Fixture::shared();
    const QJsonObject root = QJsonDocument::fromJson(fixture.bytes).object();
    for (auto _ : state)
        benchmark::DoNotOptimize(History::fromJson(root).conversations.size());
    setRate(state, fixture.bytes.size());
}

// The reader over bytes already in memory, on one thread and on every core.
void decodeBytes(benchmark::State& state)
{
    Fixture& fixture = Fixture::shared(int(state.range(1)));
    state.SetLabel(state.range(1) == 1 ? "runHeavy" : "plain");
    historyjsonreader::ReadReport report;
    for (auto _ : state) {
        History history = historyjsonreader::decode(fixture.bytes, int(state.range(0)), &report);
        // Freeing the records is no part of a start.
        state.PauseTiming();
        history = History();
        state.ResumeTiming();
    }
    if (report.wholeTree || report.treeRecords > 0)
        state.SkipWithError("the reader left records to Qt's tree");
    setRate(state, fixture.bytes.size());
}

void encodeOnly(benchmark::State& state)
{
    Fixture& fixture = Fixture::of(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(historydocument::encode(fixture.history).size());
    setRate(state, fixture.bytes.size());
}

BENCHMARK(loadHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(rawWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(saveHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(decodeBytes)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(qtParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(recordsFromTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(encodeOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
