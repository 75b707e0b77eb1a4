// Load and save of a large history (2,000 conversations of 50 messages, about
// 50 MB) beside a raw write of the same bytes. The save runs on the history
// writer's thread while the main thread only waits for it. The load's parts:
// the reader over bytes in memory, and Qt's tree path it replaced (parse, then
// the records from the tree). Arg 0 is that history, 1 a run-heavy one (every
// reply with a run of operations, file writes carrying their text), 2 one of
// many small records (short texts, runs of several operations). The memory
// a load adds to a fresh process is printed beside the file's size.
#include "GeneratedHistory.h"
#include "HeapFigures.h"
#include "RunHeavyHistory.h"
#include "SmallRecordsHistory.h"
#include "base/AtomicFile.h"
#include "platform/FreedMemory.h"
#include "store/HistoryDiskWriter.h"
#include "store/HistoryDocument.h"
#include "store/HistoryJsonReader.h"
#include "store/HistoryLoader.h"
#include "store/HistoryParallelWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fixture {
    QTemporaryDir dir;
    History history;
    QByteArray bytes;
    QString path;

    explicit Fixture(int kind)
    {
        history = kind == 1   ? storetest::runHeavyHistory()
                  : kind == 2 ? storetest::smallRecordsHistory()
                              : storetest::generatedHistory(2000, 50, 380);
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
        const int kind = state.range(0) == 1 || state.range(0) == 2 ? int(state.range(0)) : 0;
        state.SetLabel(name(kind));
        return shared(kind);
    }
    static const char* name(int kind) { return kind == 1 ? "runHeavy" : kind == 2 ? "smallRecords" : "plain"; }
};

void setRate(benchmark::State& state, qsizetype bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["MB"] = double(bytes) / 1e6;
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
// thread only submits and waits. Each iteration also writes the same bytes
// raw (atomic file with fsync) and encodes them alone (into memory, on as
// many threads as a save), the three taking turns to go first, so that the
// ratios compare work done under the same load. Arg 1: the files go to the
// disk (0) or to a memory-backed folder (1, /dev/shm), where the write costs
// little and the encode is what a save adds.
void saveHistory(benchmark::State& state)
{
    Fixture& fixture = Fixture::of(state);
    const bool inMemory = state.range(1) == 1;
    state.SetLabel(std::string(Fixture::name(int(state.range(0)))) + (inMemory ? " shm" : " disk"));
    std::optional<QTemporaryDir> memoryDir;
    if (inMemory) {
        memoryDir.emplace(QStringLiteral("/dev/shm/tamsel-bench-XXXXXX"));
        if (!memoryDir->isValid()) {
            state.SkipWithError("no memory-backed folder");
            return;
        }
    }
    const QString path = inMemory ? memoryDir->filePath(QStringLiteral("workspace.json")) : fixture.path;
    HistoryDiskWriter writer;
    const auto caller = std::this_thread::get_id();
    bool offCaller = true;
    HistoryDiskWriter probe([&](const QString& target, const QByteArray& data) {
        offCaller = offCaller && std::this_thread::get_id() != caller;
        atomicfile::write(target, data);
    });
    probe.write(fixture.history, path);
    if (!offCaller) {
        state.SkipWithError("the save ran on the calling thread");
        return;
    }
    const QString rawPath = path + QStringLiteral(".raw");
    double saveMs = 0;
    double rawMs = 0;
    double encodeMs = 0;
    std::vector<double> ratios;  // of each save to the raw write beside it
    std::vector<double> encodeRatios;  // of each encode alone to that raw write
    QElapsedTimer clock;
    double lastRaw = 0;
    double lastEncode = 0;
    auto raw = [&] {
        clock.start();
        atomicfile::write(rawPath, fixture.bytes);
        lastRaw = double(clock.nsecsElapsed()) / 1e6;
        rawMs += lastRaw;
    };
    auto encode = [&] {
        clock.start();
        benchmark::DoNotOptimize(historyparallelwriter::encode(fixture.history).size());
        lastEncode = double(clock.nsecsElapsed()) / 1e6;
        encodeMs += lastEncode;
    };
    int turn = 0;
    for (auto _ : state) {
        const int first = turn++ % 3;
        state.PauseTiming();
        if (first == 0)
            raw();
        if (first != 2)
            encode();
        state.ResumeTiming();
        clock.start();
        writer.write(fixture.history, path);
        const double save = double(clock.nsecsElapsed()) / 1e6;
        saveMs += save;
        state.PauseTiming();
        if (first == 2)
            encode();
        if (first != 0)
            raw();
        state.ResumeTiming();
        ratios.push_back(save / lastRaw);
        encodeRatios.push_back(lastEncode / lastRaw);
    }
    QFile::remove(rawPath);
    const double runs = double(state.iterations());
    setRate(state, fixture.bytes.size());
    state.counters["saveMs"] = saveMs / runs;
    state.counters["rawMs"] = rawMs / runs;
    state.counters["encodeMs"] = encodeMs / runs;
    state.counters["vsRaw"] = saveMs / rawMs;
    // The disk's own pace swings from write to write: the median pair is the steadier figure.
    auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    };
    state.counters["vsRawMedian"] = median(ratios);
    state.counters["encodeVsRawMedian"] = median(encodeRatios);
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
    state.SetLabel(Fixture::name(int(state.range(1))));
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

// The same on one thread: the encode's own cost, which a save spreads over its helpers.
void encodeOneThread(benchmark::State& state)
{
    Fixture& fixture = Fixture::of(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(historyparallelwriter::encode(fixture.history, 1).size());
    setRate(state, fixture.bytes.size());
}

// The process's resident memory in MB, after the freed heap went back.
double residentMB()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The bytes the C library has handed out and not had back, over every heap,
// in MB: the records' own size, whatever pages they share with freed memory.
double heapInUseMB()
{
    return heapFigures().inUseBytes / (1024.0 * 1024.0);
}

// The resident memory a load adds in a fresh process of this program (see
// childLoad), in MB: this one's heap holds the fixtures and their garbage,
// which a load here would partly fill.
double addedInChild(const QString& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-load"), path});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return -1;
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.indexOf("addedKB ");
    return at < 0 ? -1 : out.mid(at + 8).trimmed().split('\n').first().toDouble() / 1024.0;
}

// What the loaded records keep resident against the file's size, and where
// it goes: the records' own sizes times their counts, and the preview texts.
void loadedMemory(benchmark::State& state)
{
    Fixture& fixture = Fixture::of(state);
    double grown = 0;
    const double added = addedInChild(fixture.path);
    if (added < 0) {
        state.SkipWithError("the loading process reported nothing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const double before = residentMB();
        const double heapBefore = heapInUseMB();
        state.ResumeTiming();
        HistoryLoad load = historyloader::read(fixture.path, QDateTime::currentDateTimeUtc());
        state.PauseTiming();
        grown = residentMB() - before;
        const double heap = heapInUseMB() - heapBefore;
        state.counters["heapMB"] = heap;
        state.counters["heapPerFile"] = heap / (double(fixture.bytes.size()) / (1024.0 * 1024.0));
        qint64 operations = 0;
        qint64 texts = 0;
        qint64 utf8 = 0;  // the same texts unpacked
        qint64 messages = 0;
        for (const Run& run : load.history.runs) {
            for (const ChatOperation& operation : run.operations.value_or(QList<ChatOperation>())) {
                ++operations;
                if (const auto& preview = operation.codePreview) {
                    texts += preview->content.heldBytes();
                    texts += preview->oldText ? preview->oldText->heldBytes() : 0;
                    texts += preview->newText ? preview->newText->heldBytes() : 0;
                    utf8 += preview->content.utf8().size();
                    utf8 += preview->oldText ? preview->oldText->utf8().size() : 0;
                    utf8 += preview->newText ? preview->newText->utf8().size() : 0;
                }
            }
        }
        for (const Conversation& conversation : load.history.conversations)
            messages += conversation.messages.size();
        const double mb = 1024.0 * 1024.0;
        state.counters["fileMB"] = double(fixture.bytes.size()) / mb;
        // Added: resident with the history loaded less resident before, both
        // after a trim, in a fresh process; grown, the same in this one.
        state.counters["addedMB"] = added;
        state.counters["addedPerFile"] = added / (double(fixture.bytes.size()) / mb);
        state.counters["grownHereMB"] = grown;
        state.counters["records"] = double(load.history.runs.size() + operations + messages);
        state.counters["operationsMB"] = double(operations) * double(sizeof(ChatOperation)) / mb;
        state.counters["runsMB"] = double(load.history.runs.size()) * double(sizeof(Run)) / mb;
        state.counters["messagesMB"] = double(messages) * double(sizeof(Message)) / mb;
        state.counters["previewTextMB"] = double(texts) / mb;
        state.counters["previewUtf8MB"] = double(utf8) / mb;
        state.counters["sizeofOperation"] = double(sizeof(ChatOperation));
        state.counters["sizeofRun"] = double(sizeof(Run));
        state.counters["sizeofMessage"] = double(sizeof(Message));
        load = HistoryLoad();
        state.ResumeTiming();
    }
}

BENCHMARK(loadedMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(loadHistory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(saveHistory)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(decodeBytes)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(qtParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(recordsFromTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(encodeOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(encodeOneThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// Loads the history at path and prints the resident memory that added.
int childLoad(const QString& path)
{
    freedmemory::settleThresholds();  // as the program's main does
    const double before = residentMB();
    HistoryLoad load = historyloader::read(path, QDateTime::currentDateTimeUtc());
    if (load.outcome != HistoryLoad::Outcome::loaded)
        return 1;
    std::printf("addedKB %.0f\n", (residentMB() - before) * 1024.0);
    std::fflush(stdout);
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--child-load")
        return childLoad(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
