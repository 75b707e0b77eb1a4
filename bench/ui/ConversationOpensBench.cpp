// Opening conversations one after another, in a fresh process of the app as
// the program starts it: over a history of many small records (50 short
// messages a chat, a run of three operations a reply; 16 and 66 MB), 50 of
// its conversations selected in turn, each until its transcript rests. Then,
// idle, the memory the history adds (the process less the empty home's,
// started just before it in the same round) against the file's size (goal:
// within 1.0x), beside the same at start; and the time from selecting a
// conversation never shown before to the window's next paint (goal: 100 ms).
// Last, a click on each folded finished trace in view of 20 of them to the
// next paint (goal: 100 ms).
#include "BenchHome.h"
#include "ChildApp.h"
#include "ChildSessionBus.h"
#include "ChildStart.h"
#include "EventPump.h"
#include "HeapFigures.h"
#include "ManyRecordsHistory.h"
#include "ProcessStatus.h"
#include "SmallRecordsHistory.h"
#include "TranscriptPaintWatcher.h"
#include "VariedRecordsHistory.h"
#include "UiBench.h"
#include "base/Async.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "ui/app/TamselApp.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/live/CompletedThinkingTrace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

namespace {

constexpr int kOpens = 50;
// The conversations whose finished traces are unfolded after the opens.
constexpr qsizetype kUnfoldChats = 20;

// The histories opened: many small records, records of every kind, and the
// many small records with a heavy user's longer replies and outputs.
enum class Records { empty, many, varied, heavyUser };

History historyOf(Records records, int megabytes)
{
    if (records == Records::many)
        return benchhistory::manyRecordsHistory(megabytes <= 16 ? 97 : 400);
    if (records == Records::varied)
        return benchhistory::variedRecordsHistory(benchhistory::variedChats(megabytes));
    return storetest::smallRecordsHistory(megabytes <= 16 ? 97 : 400, 50, 4.4);
}

struct Fixture {
    QTemporaryDir home;
    qint64 bytes = 0;

    QString historyPath() const { return home.path() + QStringLiteral("/workspace.json"); }

    Fixture(Records records, int megabytes)
    {
        if (records == Records::empty)
            return;
        const QByteArray encoded = historydocument::encode(historyOf(records, megabytes));
        bytes = encoded.size();
        QFile file(historyPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(encoded);
    }
};

const Fixture& fixtureOf(Records records, int megabytes)
{
    static std::map<std::pair<Records, int>, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& fixture = fixtures[{records, megabytes}];
    if (!fixture)
        fixture = std::make_unique<Fixture>(records, megabytes);
    return *fixture;
}

// How long the transcript must go unpainted to count as resting.
constexpr qint64 kQuietNs = 150'000'000;

struct Open {
    double paintMs = 0;
    double restedMs = 0;
};

void pump(int ms = 5)
{
    eventpump::run(ms);
}

// What a step does to the window: its next paint, and when the transcript rests.
Open timed(TranscriptPaintWatcher& watcher, const std::function<void()>& step)
{
    watcher.painted = false;
    watcher.armed = true;
    watcher.lastTranscriptPaintNs = -1;
    QElapsedTimer clock;
    watcher.clock = &clock;
    clock.start();
    step();
    while (!watcher.painted && clock.elapsed() < 20000)
        pump();
    Open out;
    out.paintMs = double(clock.nsecsElapsed()) / 1e6;
    while (clock.elapsed() < 20000 && clock.nsecsElapsed() - std::max<qint64>(watcher.lastTranscriptPaintNs, 0) < kQuietNs)
        pump();
    out.restedMs = std::max(out.paintMs, double(std::max<qint64>(watcher.lastTranscriptPaintNs, 0)) / 1e6);
    watcher.clock = nullptr;
    return out;
}

Open open(Workspace& workspace, TranscriptPaintWatcher& watcher, const QUuid& chat)
{
    return timed(watcher, [&] { workspace.setSelected(chat); });
}

// The finished traces whose header the transcript shows, folded.
std::vector<CompletedThinkingTrace*> foldedTracesInView()
{
    std::vector<CompletedThinkingTrace*> traces;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (auto* transcript : top->findChildren<ChatTranscript*>()) {
            if (!transcript->isVisible())
                continue;
            QWidget* viewport = transcript->viewport();
            for (auto* trace : transcript->findChildren<CompletedThinkingTrace*>()) {
                QPushButton* header = trace->headerButton();
                const QRect at(header->mapTo(viewport, QPoint(0, 0)), header->size());
                if (!trace->expanded() && header->isVisible() && viewport->rect().contains(at))
                    traces.push_back(trace);
            }
        }
    }
    return traces;
}

// A click on a finished trace's header to the window's next paint, as the
// user unfolds it; folded again after the transcript rests.
double unfold(CompletedThinkingTrace* trace, TranscriptPaintWatcher& watcher)
{
    const Open done = timed(watcher, [trace] { trace->headerButton()->click(); });
    trace->headerButton()->click();
    return done.paintMs;
}

void idle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        pump(20);
}

double median(std::vector<double> values)
{
    return values.empty() ? 0 : childstart::median(std::move(values));
}

// The app over a history as the program starts it: "painted" at its first
// paint; after two seconds idle its resident memory ("startKB"); then opens
// conversations of it one after another, and after two more seconds idle
// reports the opens' times and its resident memory ("residentKB"); then
// unfolds the finished traces in view of the first 20 again ("unfoldMs").
int childOpens(int argc, char** argv, const QString& historyPath, int opens)
{
    childapp::beforeToolkit(historyPath);
    QApplication app(argc, argv);
    childapp::afterToolkit();
    MemoryUserDefaults defaults;
    TamselApp scene(uibench::appOptions(defaults, historyPath));
    TranscriptPaintWatcher watcher;
    watcher.armed = true;
    app.installEventFilter(&watcher);
    async::launch(scene.start());
    while (!watcher.painted)
        pump();
    std::fputs("painted\n", stdout);
    std::fflush(stdout);
    idle(2000);
    std::printf("startKB %ld\n", processStatusKB());

    Workspace& workspace = scene.workspace();
    std::vector<QUuid> chats;
    for (const Conversation& conversation : workspace.history().conversations) {
        if (!conversation.isArchived() && conversation.id != workspace.selected() && int(chats.size()) < opens)
            chats.push_back(conversation.id);
    }
    std::vector<double> paintMs, restedMs;
    for (const QUuid& chat : chats) {
        const Open done = open(workspace, watcher, chat);
        paintMs.push_back(done.paintMs);
        restedMs.push_back(done.restedMs);
    }
    idle(2000);
    app.removeEventFilter(&watcher);
    std::printf("residentKB %ld\n", processStatusKB());
    const HeapFigures heap = heapFigures();
    std::printf("heapKB %ld\nheapFreeKB %ld\n", long(heap.inUseBytes / 1024.0), long(heap.freeBytes / 1024.0));
    // Where it is: pages of files (fonts, code) and the process's own; what a trim would give back.
    std::printf("fileKB %ld\n", processStatusKB("RssFile"));
    malloc_trim(0);
    std::printf("trimmedKB %ld\n", processStatusKB());
    std::printf("opened %d\n", int(chats.size()));
    if (!paintMs.empty()) {
        std::printf("openMs %.2f\nworstOpenMs %.2f\nrestedMs %.2f\n", median(paintMs),
                    *std::max_element(paintMs.begin(), paintMs.end()), median(restedMs));
    }
    std::fflush(stdout);
    // Then, in the first conversations again, each finished trace in view unfolded.
    std::vector<double> unfoldMs;
    app.installEventFilter(&watcher);
    for (qsizetype i = 0; i < qMin<qsizetype>(kUnfoldChats, qsizetype(chats.size())); ++i) {
        open(workspace, watcher, chats[size_t(i)]);
        for (CompletedThinkingTrace* trace : foldedTracesInView())
            unfoldMs.push_back(unfold(trace, watcher));
    }
    if (!unfoldMs.empty()) {
        std::printf("unfolds %d\nunfoldMs %.2f\nworstUnfoldMs %.2f\n", int(unfoldMs.size()), median(unfoldMs),
                    *std::max_element(unfoldMs.begin(), unfoldMs.end()));
    }
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("TAMSEL_BENCH_CHILD_QUICK_EXIT"))
        benchhome::quickExit(0);  // what is live at idle stays unfreed, for a heap profiler
    async::runBlocking(workspace.flushed());
    return 0;
}

struct ChildOpens {
    childstart::ChildStart start;
    QByteArray out;
};

ChildOpens runChild(const Fixture& fixture, int opens, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child-opens"), fixture.historyPath(), QString::number(opens)});
    ChildOpens result;
    if (!child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    result.out = child.readAllStandardOutput();
    result.start.reported = result.out.contains("residentKB ");
    result.start.residentMB = childstart::figureOf(result.out, "residentKB ") / 1024.0;
    return result;
}

// Args: the records (1 many small ones, 2 of every kind, 3 a heavy user's),
// the history's size in MB (16 or 66). Each round starts the empty home
// (opening nothing) and then the history (opening 50 conversations).
void BM_OpensVsFile(benchmark::State& state)
{
    const auto records = Records(state.range(0));
    const int megabytes = int(state.range(1));
    const Fixture& history = fixtureOf(records, megabytes);
    const Fixture& empty = fixtureOf(Records::empty, 0);
    QProcessEnvironment environment = ChildSessionBus::childEnvironment();
    std::optional<ChildSessionBus> bus;
    if (!ChildSessionBus::startInto(bus, environment)) {
        state.SkipWithError("no session bus could be started (dbus-daemon)");
        return;
    }
    state.SetLabel(environment.value(QStringLiteral("QT_QPA_PLATFORM")).toStdString());
    std::vector<double> emptyMB, emptyStartMB, startMB, openedMB, heapMB, openMs, worstOpenMs, restedMs, emptyFilePagesMB,
        filePagesMB, trimmedMB, unfoldMs, worstUnfoldMs;
    double unfolds = 0;
    double opened = 0;
    for (auto _ : state) {
        const ChildOpens plain = runChild(empty, 0, environment);
        const ChildOpens full = runChild(history, kOpens, environment);
        if (!plain.start.reported || !full.start.reported) {
            state.SkipWithError("a started program reported no resident memory");
            return;
        }
        using childstart::figureOf;
        emptyMB.push_back(plain.start.residentMB);
        emptyStartMB.push_back(figureOf(plain.out, "startKB ") / 1024.0);
        startMB.push_back(figureOf(full.out, "startKB ") / 1024.0);
        openedMB.push_back(full.start.residentMB);
        heapMB.push_back(figureOf(full.out, "heapKB ") / 1024.0);
        emptyFilePagesMB.push_back(figureOf(plain.out, "fileKB ") / 1024.0);
        filePagesMB.push_back(figureOf(full.out, "fileKB ") / 1024.0);
        trimmedMB.push_back(figureOf(full.out, "trimmedKB ") / 1024.0);
        openMs.push_back(figureOf(full.out, "openMs "));
        worstOpenMs.push_back(figureOf(full.out, "worstOpenMs "));
        restedMs.push_back(figureOf(full.out, "restedMs "));
        opened = figureOf(full.out, "opened ");
        if (full.out.contains("unfoldMs ")) {
            unfoldMs.push_back(figureOf(full.out, "unfoldMs "));
            worstUnfoldMs.push_back(figureOf(full.out, "worstUnfoldMs "));
            unfolds = figureOf(full.out, "unfolds ");
        }
    }
    const double fileMB = double(history.bytes) / (1024.0 * 1024.0);
    const double startAdded = median(startMB) - median(emptyStartMB);
    const double openedAdded = median(openedMB) - median(emptyMB);
    state.counters["historyMB"] = fileMB;
    state.counters["opened"] = opened;
    state.counters["emptyResidentMB"] = median(emptyMB);
    state.counters["startAddedMB"] = startAdded;
    state.counters["startAddedPerFile"] = startAdded / fileMB;
    state.counters["openedResidentMB"] = median(openedMB);
    state.counters["openedHeapMB"] = median(heapMB);
    state.counters["openedAddedMB"] = openedAdded;
    state.counters["openedAddedPerFile"] = openedAdded / fileMB;
    state.counters["openedFilePagesAddedMB"] = median(filePagesMB) - median(emptyFilePagesMB);
    state.counters["trimmedGivesBackMB"] = median(openedMB) - median(trimmedMB);
    state.counters["memoryFloor"] = 1.0;
    state.counters["openMs"] = median(openMs);
    state.counters["worstOpenMs"] = *std::max_element(worstOpenMs.begin(), worstOpenMs.end());
    state.counters["restedMs"] = median(restedMs);
    state.counters["openFloorMs"] = 100;
    if (!unfoldMs.empty()) {
        state.counters["unfolds"] = unfolds;
        state.counters["unfoldMs"] = median(unfoldMs);
        state.counters["worstUnfoldMs"] = *std::max_element(worstUnfoldMs.begin(), worstUnfoldMs.end());
    }
    childstart::countLoadAverage(state);
}
BENCHMARK(BM_OpensVsFile)
    ->Args({1, 66})
    ->Args({1, 16})
    ->Args({2, 66})
    ->Args({2, 16})
    ->Args({3, 66})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchhome::enter();
    if (argc >= 4 && QByteArray(argv[1]) == "--child-opens")
        return childOpens(argc, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    // A history of the bench's, for a profiler of a child: --write-history <records> <MB> <file>.
    if (argc == 5 && QByteArray(argv[1]) == "--write-history") {
        QCoreApplication app(argc, argv);
        QFile file(QString::fromLocal8Bit(argv[4]));
        const History history = historyOf(Records(QByteArray(argv[2]).toInt()), QByteArray(argv[3]).toInt());
        return file.open(QIODevice::WriteOnly) && file.write(historydocument::encode(history)) > 0 ? 0 : 1;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
