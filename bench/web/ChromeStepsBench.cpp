// A 20-step Chrome task in Debian's chromium with our extension and the real
// host, each step followed by the step thumbnail as the app takes it (the
// frame task of monitor/ChromeFrames behind the UI automation lock, the next
// Chrome step taking that lock as the tool call phase does), beside the same
// 20 operations sent straight through the host (the floor), one after the
// other round by round (TAMSEL_BENCH_ROUNDS, 5 by default). Arg 1 is the app
// as it is: the thumbnail waits a quiet moment before it queues, and the next
// step ends a thumbnail still waiting or under way; arg 0 waits for the
// thumbnail, as the app did before. Arg 2 is the pause between steps (a
// model's turn): 0, or 300 ms, which lets each thumbnail begin before the
// next step comes.
#include "LiveChromium.h"
#include "agent/calls/UIAutomationLock.h"
#include "base/Async.h"
#include "monitor/ChromeFrames.h"
#include "monitor/ChromePreview.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/RawHttpServer.h"
#include "support/TempHome.h"
#include "web/ChromeTabPlugin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

const QByteArray page = R"html(<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>记账</title></head>
<body style="font: 16px sans-serif; height: 3000px"><p id="sum">合计：0</p>
<label>备注 <input id="note"></label> <button onclick="sum.textContent = '合计：' + (++count)">记一笔</button>
<script>var count = 0;</script></body></html>)html";

// Waits ms with the event loop running, as a model's turn leaves the app.
void pause(int ms)
{
    if (ms > 0)
        async::runBlocking([](int ms) -> QCoro::Task<> { co_await async::sleep(std::chrono::milliseconds(ms)); }(ms));
}

struct Step {
    QString op;
    ChromeTabPlugin::Arguments arguments;
};

class Bench {
public:
    TempHome home;
    RawHttpServer pages;
    LiveChromium browser;
    std::shared_ptr<ChromeTabPlugin> plugin;
    std::unique_ptr<Workspace> workspace;
    UIAutomationLock lock;
    QUuid conversation = QUuid::createUuid();
    QUuid runID = QUuid::createUuid();
    RunContext context;
    QList<Step> steps;
    QString why;

    bool start()
    {
        if (const std::optional<QString> missing = LiveChromium::unavailable()) {
            why = *missing;
            return false;
        }
        pages.route("/page.html", RawHttpServer::response(200, "text/html; charset=utf-8", page));
        ChromeTabPlugin::Setup setup = ChromeTabPlugin::Setup::standard();
        setup.helper = QStringLiteral(TAMSEL_BIN_DIR "/TamselChromeHost");
        setup.extension = QStringLiteral(TAMSEL_EXTENSION_DIR);
        setup.reveal = {};
        setup.chrome = {};
        setup.launch = {};
        plugin = std::make_shared<ChromeTabPlugin>(setup);
        plugin->prepare();
        if (!browser.start(*setup.extension, plugin->socketPath())) {
            why = browser.why();
            return false;
        }
        workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
        context = testsupport::openedRun(*workspace, conversation, runID);
        lock.chromeOwner = runID;
        const QString id = conversation.toString(QUuid::WithoutBraces);
        async::runBlocking(plugin->request(QStringLiteral("navigate"),
                                           {{QStringLiteral("url"), pages.baseUrl() + QStringLiteral("/page.html")},
                                            {QStringLiteral("conversation"), id}}));
        const QString controls = async::runBlocking(plugin->request(QStringLiteral("inspect"), {{QStringLiteral("conversation"), id}}));
        const QString button = QRegularExpression(QStringLiteral("\\[(c\\d+)\\] 按钮「记一笔」")).match(controls).captured(1);
        const QString field = QRegularExpression(QStringLiteral("\\[(c\\d+)\\] 文本框「备注」")).match(controls).captured(1);
        if (button.isEmpty() || field.isEmpty()) {
            why = QStringLiteral("the page's controls were not listed:\n") + controls;
            return false;
        }
        // A task's mix: look, press, type, read, scroll.
        const QList<Step> cycle{
            {QStringLiteral("inspect"), {{QStringLiteral("query"), QString()}}},
            {QStringLiteral("click"), {{QStringLiteral("control"), button}}},
            {QStringLiteral("fill"), {{QStringLiteral("control"), field}, {QStringLiteral("text"), QStringLiteral("午饭")},
                                      {QStringLiteral("submit"), QStringLiteral("false")}}},
            {QStringLiteral("read"), {}},
            {QStringLiteral("scroll"), {{QStringLiteral("direction"), QStringLiteral("down")}}},
        };
        for (int i = 0; i < 20; ++i) {
            Step step = cycle[i % cycle.size()];
            step.arguments.insert(QStringLiteral("conversation"), id);
            steps.append(step);
        }
        return true;
    }

    // The 20 operations one after the other, pauseMs apart (a model's turn); milliseconds.
    double floor(int pauseMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (const Step& step : steps) {
            async::runBlocking(plugin->request(step.op, step.arguments));
            pause(pauseMs);
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }

    // The same with the step thumbnail after each; milliseconds.
    double task(bool giveWay, int pauseMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (const Step& step : steps) {
            async::runBlocking(acted(step, giveWay));
            pause(pauseMs);
        }
        // The last thumbnail is waited for, as the next step would.
        AsyncLock::Guard last = async::runBlocking(lock.acquire(runID, {}, CancellationToken::none()));
        return double(timer.nsecsElapsed()) / 1e6;
    }

private:
    QCoro::Task<> acted(Step step, bool giveWay)
    {
        ConversationSession& session = workspace->sessions().of(context).session();
        if (giveWay && session.monitor.pendingChromeFrame)
            session.monitor.pendingChromeFrame->cancel();
        AsyncLock::Guard guard = co_await lock.acquire(runID, {}, CancellationToken::none());
        ChatOperation operation = ChatOperation::tool(QStringLiteral("chrome_") + step.op, QJsonObject());
        OperationVisualSnapshot snapshot;
        snapshot.source = OperationVisualSnapshot::Source::chrome;
        operation.extras().visualSnapshot = snapshot;
        workspace->sessions().of(context).setRunOperation(operation);
        session.monitor.latestVisualOperation = operation.id;
        co_await plugin->request(step.op, step.arguments);
        guard.release();
        chromeframes::Services services;
        services.reserve = [this](CancellationToken token) { return lock.reserve(std::move(token)); };
        services.chromeOwner = [this] { return lock.chromeOwner; };
        services.request = chromepreview::screenshot(plugin);
        if (giveWay)
            services.quietMs = chromeframes::quietMs;
        chromeframes::start(*workspace, context, std::move(services));
        co_await async::yield();
    }
};

Bench* shared = nullptr;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_TwentyStepsVsHost(benchmark::State& state)
{
    if (!shared) {
        state.SkipWithError("chromium cannot start here");
        return;
    }
    const bool giveWay = state.range(0) == 1;
    const int pauseMs = int(state.range(1));
    const int rounds = qEnvironmentVariableIsSet("TAMSEL_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") : 5;
    std::vector<double> tasks;
    std::vector<double> floors;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            floors.push_back(shared->floor(pauseMs));
            tasks.push_back(shared->task(giveWay, pauseMs));
        }
    }
    const double task = median(tasks);
    const double floor = median(floors);
    state.counters["taskMsPerStep"] = task / 20;
    state.counters["floorMsPerStep"] = floor / 20;
    state.counters["taskVsFloor"] = task / floor;
    std::printf("%s, %d ms between steps: %.0f ms a step against %.0f ms through the host (%.2fx, goal 1.20x)\n",
                giveWay ? "thumbnail gives way" : "thumbnail waited for", pauseMs, task / 20, floor / 20, task / floor);
}
// Steps back to back, and 300 ms apart: a picture asked for just before the next step comes.
BENCHMARK(BM_TwentyStepsVsHost)->Args({0, 0})->Args({1, 0})->Args({1, 300})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench bench;
    if (bench.start())
        shared = &bench;
    else
        std::fprintf(stderr, "Chromium cannot start here: %s\n", qPrintable(bench.why));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared = nullptr;
    return 0;
}
