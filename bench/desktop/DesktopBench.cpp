// The desktop tools against the probe's 300-button window, in a session that
// run-desktop-bench.sh sets up: the inspection walk (all of it on the main
// thread), and one capture of the 1280 × 800 window with text recognition
// (the capture on the main thread, the recognition off it).
#include "base/Async.h"
#include "desktop/DesktopSystem.h"
#include "desktop/WindowInspection.h"
#include "desktop/WindowText.h"
#include "platform/AtspiAccessibility.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

// Finds the probe among the running applications by its id. An empty result means the session is
// not set up, and both benchmarks then skip with a hint instead of measuring something else.
std::optional<RunningApplication> wall()
{
    for (const RunningApplication& app : LinuxDesktopSystem::shared().running())
        if (app.id == u"org.tamsel.DesktopProbe")
            return app;
    return std::nullopt;
}

void InspectWall(benchmark::State& state)
{
    const auto app = wall();
    if (!app) {
        state.SkipWithError("no probe window: run bench/desktop/run-desktop-bench.sh");
        return;
    }
    // The window is looked up once before the loop, so the figure covers the inspection alone.
    const AccessibleElement window = async::runBlocking(
        windowinspection::currentWindow(AtspiAccessibility::shared(), LinuxDesktopSystem::shared(), *app));
    qint64 lines = 0;
    for (auto _ : state) {
        // New controls for each pass keep one walk from building on what an earlier one
        // registered.
        DesktopControls controls;
        const QString text = async::runBlocking(
            windowinspection::inspect(AtspiAccessibility::shared(), controls, *app, window, QStringLiteral("按钮墙")));
        // Counts line breaks plus one, so text without a break is one line. Only the last pass is
        // reported.
        lines = text.count(u'\n') + 1;
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(InspectWall)->Unit(benchmark::kMillisecond)->Iterations(5);

void CaptureAndRecognize(benchmark::State& state)
{
    const auto app = wall();
    if (!app) {
        state.SkipWithError("no probe window: run bench/desktop/run-desktop-bench.sh");
        return;
    }
    X11Window target;
    // The id test keeps the first normal window of the probe; without it a later match would
    // replace the target.
    for (const X11Window& window : LinuxDesktopSystem::shared().windows())
        if (window.pid == app->pid && window.normal && target.id == 0)
            target = window;
    double mainMs = 0;
    qint64 characters = 0;
    for (auto _ : state) {
        // This clock covers only the capture. The recognition below still counts in the
        // benchmark's own time, so the gap between that and main_thread_ms is mostly recognition.
        QElapsedTimer main;
        main.start();
        const QImage picture = LinuxDesktopSystem::shared().capture(
            target.id, WindowText::captureSize(target.frame.size(), 2800));
        mainMs += main.nsecsElapsed() / 1e6;
        if (picture.isNull()) {
            state.SkipWithError("the window could not be captured");
            return;
        }
        characters = async::runBlocking(WindowText::recognize(picture)).size();
    }
    // The sum over all passes is divided by their number, giving the mean capture time of one
    // pass.
    state.counters["main_thread_ms"] = benchmark::Counter(mainMs / double(state.iterations()));
    state.counters["characters"] = double(characters);
}
BENCHMARK(CaptureAndRecognize)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Set before the application is built, because Qt reads it then. It concerns only this
    // process's own windows; the probe is reached through the desktop and accessibility classes.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
