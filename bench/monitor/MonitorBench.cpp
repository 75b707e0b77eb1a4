// The live monitor's frame path for a 1280 × 800 window: the capture (on the
// main thread), scaling, JPEG encoding and the write (off it), and the main
// thread's whole share of one desktop frame, which must stay under one 16 ms
// frame; and the decoded-picture cache of the frame views, hit against miss.
// The capture needs the session of run-monitor-bench.sh; the rest runs anywhere.
#include "attachments/ChatImageStore.h"
#include "base/Async.h"
#include "desktop/DesktopSystem.h"
#include "monitor/VisualFeeders.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "ui/monitor/VisualFrameView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <time.h>

namespace {

// CPU time of the calling thread in milliseconds. Time spent waiting and work done on other
// threads do not count, which is what lets FeederMainThread separate the main thread's share.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// A window-like picture: text rows and coloured blocks, not a flat fill.
QImage sampleWindow()
{
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // 20 rows by 8 columns make 160 labelled blocks, giving the JPEG encoder edges and text to
    // work on.
    for (int y = 0; y < 800; y += 40)
        for (int x = 0; x < 1280; x += 160) {
            painter.fillRect(x + 8, y + 8, 144, 24, QColor((x / 3) % 255, (y / 2) % 255, 180));
            painter.drawText(x + 14, y + 26, QStringLiteral("按钮 %1").arg(x + y));
        }
    return image;
}

// Captures the probe's first normal window at its own size. An empty result means there was no
// such window, and callers either skip or use sampleWindow instead.
std::optional<QImage> captureProbe()
{
    for (const RunningApplication& app : LinuxDesktopSystem::shared().running()) {
        if (app.id != u"org.tamsel.DesktopProbe")
            continue;
        for (const X11Window& window : LinuxDesktopSystem::shared().windows())
            if (window.pid == app.pid && window.normal)
                return LinuxDesktopSystem::shared().capture(window.id, window.frame.size());
    }
    return std::nullopt;
}

void Capture(benchmark::State& state)
{
    // An untimed attempt first, so a session without the probe is reported as an error and not as
    // a very fast capture.
    if (!captureProbe()) {
        state.SkipWithError("no probe window: run bench/monitor/run-monitor-bench.sh");
        return;
    }
    // Each pass also looks up the application and its window again, so the figure includes both
    // lists.
    for (auto _ : state)
        benchmark::DoNotOptimize(captureProbe());
}
BENCHMARK(Capture)->Unit(benchmark::kMillisecond)->Iterations(10);

void ScaleEncodeWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const ChatImageStore store(dir.path());
    // The picture is taken once before the loop; the drawn one stands in when there is no probe,
    // so this case needs no desktop session.
    const QImage frame = captureProbe().value_or(sampleWindow());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.saveVisualFrame(frame));
}
BENCHMARK(ScaleEncodeWrite)->Unit(benchmark::kMillisecond)->Iterations(10);

// One desktop frame through the feeder, as the desktop tools hand it in: the
// main thread's CPU time (the encoding runs on a worker).
void FeederMainThread(benchmark::State& state)
{
    QTemporaryDir home;
    // Set before the workspace is built, so its data goes under the temporary folder and not the
    // user's own. That folder is declared first and so is removed only after the workspace is
    // gone.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    WorkspaceEnvironment environment;
    environment.appFolder = home.filePath("app");
    environment.documentsFolder = home.filePath("documents");
    Workspace workspace(std::move(environment));
    async::runBlocking(workspace.load());
    Conversation chat;
    chat.id = QUuid::createUuid();
    ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), runstatus::running);
    // The conversation and its run go into the history before a session is opened for their ids.
    workspace.modifyHistory([&](History& history) {
        history.conversations.prepend(chat);
        history.runs.prepend(run);
    });
    const RunContext context = workspace.sessions().open(chat.id, run.id, false, false);
    VisualFeeders feeders(workspace, {});
    ChatOperation operation = ChatOperation::tool(QStringLiteral("press_button"), QJsonObject());
    operation.detail = QStringLiteral("press_button");
    // The operation gets its initial visual and is then handed to the session, both before the
    // first frame, so the loop times updates to a running step and not its set-up.
    operation.extras().visualSnapshot = feeders.initialVisual(context, operation, {}, std::nullopt);
    workspace.sessions().of(context).setRunOperation(operation);
    VisualTarget target;
    target.app = RunningApplication{1, QStringLiteral("org.tamsel.DesktopProbe"), QStringLiteral("探针"), {}};
    target.windowTitle = QStringLiteral("按钮墙");
    target.windowFrame = QRectF(0, 0, 1280, 800);
    // The point lies inside the window frame above, as it would for a real press.
    target.screenPoint = QPointF(400, 300);
    target.isAction = true;
    const QImage frame = captureProbe().value_or(sampleWindow());
    double mainMs = 0;
    double worst = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        // Blocks until the update is complete, so frames never overlap. The waiting itself costs
        // no CPU time and stays out of the two counters, though it does count in the benchmark's
        // real time.
        async::runBlocking(feeders.updateDesktopFrame(context, target, frame));
        const double spent = threadCpuMs() - before;
        mainMs += spent;
        worst = std::max(worst, spent);
    }
    state.counters["main_thread_ms"] = benchmark::Counter(mainMs / double(state.iterations()));
    // The mean can hide one slow frame: nine frames of 2 ms and one of 20 ms average 3.8 ms, yet
    // the slow one misses the 16 ms limit.
    state.counters["worst_main_thread_ms"] = worst;
}
BENCHMARK(FeederMainThread)->Unit(benchmark::kMillisecond)->Iterations(10);

// Forty saved frames and the action that turns a reference into its path, as the frame views use
// it. The action captures this object's address, so the object must stay where it is while the
// action is in use.
struct CacheFiles {
    QTemporaryDir dir;
    QList<ChatImageReference> references;
    VisualActivityActions actions;

    CacheFiles()
    {
        const ChatImageStore store(dir.path());
        const QImage frame = sampleWindow();
        for (int i = 0; i < 40; ++i)
            references.append(*store.saveVisualFrame(frame));
        actions.imageURL = [this](const ChatImageReference& reference) -> std::optional<QString> {
            return ChatImageStore(dir.path()).path(reference);
        };
    }
};

void DecodeCacheMiss(benchmark::State& state)
{
    CacheFiles files;
    qsizetype next = 0;
    for (auto _ : state) {
        // 40 pictures round-robin through a cache of 16: every lookup decodes.
        benchmark::DoNotOptimize(VisualFrameView::pixels(files.actions, files.references.at(next)));
        next = (next + 1) % files.references.size();
    }
}
BENCHMARK(DecodeCacheMiss)->Unit(benchmark::kMicrosecond);

// Asks for one picture before the loop so that it is already decoded; the timed calls then repeat
// the same reference and measure the lookup alone.
void DecodeCacheHit(benchmark::State& state)
{
    CacheFiles files;
    (void)VisualFrameView::pixels(files.actions, files.references.first());
    for (auto _ : state)
        benchmark::DoNotOptimize(VisualFrameView::pixels(files.actions, files.references.first()));
}
BENCHMARK(DecodeCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Without an X display Qt would fail to start, so the offscreen platform is chosen before the
    // application is built. The cases that do not need the probe can then still run.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
