// A reply streamed at 2,000 tokens a second into a conversation of 500
// messages: how many frames are drawn, how long a published frame waits for
// its paint, and how much processor time the window takes meanwhile.
#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/InterfaceSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Measures one streamed reply inside a single event loop. A history file written once is loaded
// into a workspace and shown in a window; then a timer stages ever longer text as the run's frame.
// Each frame the sessions announce starts a wait unless one is open, and an event filter on the
// whole application ends it at the next paint. Processor time of all threads, user and system, is
// read before and after, so the cores figure can exceed 1.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Notes when the window paints after a frame was published.
class PaintClock : public QObject {
public:
    QElapsedTimer wall;
    // When the oldest frame still waiting for a paint was published; empty while none waits.
    std::optional<qint64> publishedAt;
    QList<qint64> lags;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Any widget's paint ends the wait. Frames published at 10 and 20 ms and a paint at 25 ms
        // give one lag of 15 ms: two published, one painted.
        if (event->type() == QEvent::Paint && publishedAt) {
            lags.append(wall.nsecsElapsed() - *publishedAt);
            publishedAt.reset();
        }
        // False lets the event go on to its widget, which would otherwise not paint.
        return false;
    }
};

struct Fixture {
    QTemporaryDir home;
    QString appFolder;
    QUuid chat;

    Fixture()
    {
        appFolder = home.path() + QStringLiteral("/Halvex");
        QDir().mkpath(appFolder);
        History history = History::fallback();
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = QStringLiteral("长对话");
        const QString answer = QStringLiteral("## 小结\n\n这是一段较长的回复，包含**重点**和 `代码`。\n\n- 第一条\n- 第二条\n\n```cpp\nint main() { return 0; }\n```\n");
        for (int m = 0; m < 500; ++m)
            conversation.messages.append(
                Message::make(m % 2 == 0, m % 2 == 0 ? QStringLiteral("第 %1 个问题？").arg(m) : answer));
        chat = conversation.id;
        history.conversations = {conversation};
        history.selected = chat;
        // Closed by its destructor when the constructor ends, so the content is on disk before a
        // workspace loads it.
        QFile file(appFolder + QStringLiteral("/workspace.json"));
        file.open(QIODevice::WriteOnly);
        file.write(historydocument::encode(history));
    }
};

void BM_StreamIntoLongConversation(benchmark::State& state)
{
    static Fixture fixture;
    MemoryUserDefaults defaults;
    WorkspaceEnvironment environment;
    environment.appFolder = fixture.appFolder;
    environment.documentsFolder = fixture.home.path() + QStringLiteral("/Documents");
    // Held by pointer, so the defaults are declared before the workspace and outlive it.
    environment.defaults = &defaults;
    environment.skinDefaults = &defaults;
    Workspace workspace(std::move(environment));
    async::runBlocking(workspace.load());
    InterfaceSettings settings(defaults);
    DesktopView view(workspace, settings);
    view.resize(1220, 800);
    view.show();
    // Lets the window's first layout and paint pass before anything is measured.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    const QString tokens = QStringLiteral("模型正在生成一段回复，包含中文、English words 和标点。\n\n");
    const int tokensPerSecond = 2000;
    const qint64 streamMs = 3000;
    for (auto _ : state) {
        ::Run run = ::Run::make(fixture.chat, QStringLiteral("任务"), QStringLiteral("运行中"));
        workspace.modifyHistory([&](History& history) { history.runs.prepend(run); });
        RunContext context = workspace.sessions().open(fixture.chat, run.id, false, true);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        PaintClock clock;
        clock.wall.start();
        int published = 0;
        // With the clock as context, the connection ends with it, so no later signal reaches these
        // locals.
        QObject::connect(&workspace.sessions(), &WorkspaceSessions::streamFrameChanged, &clock, [&] {
            ++published;
            if (!clock.publishedAt)
                clock.publishedAt = clock.wall.nsecsElapsed();
        });
        qApp->installEventFilter(&clock);
        const double cpuStart = cpuSeconds();
        QString text;
        qint64 sent = 0;
        // Tokens arrive every 4 ms as a provider's stream would deliver them.
        QTimer source;
        source.setTimerType(Qt::PreciseTimer);
        QObject::connect(&source, &QTimer::timeout, [&] {
            // Due by elapsed time, not by ticks, so a late tick catches up: at 50 ms 100 tokens
            // are due, whatever came before.
            const qint64 due = clock.wall.elapsed() * tokensPerSecond / 1000;
            if (sent >= due)
                return;
            // A token here is one QChar of the sample, which starts over at its end.
            for (; sent < due; ++sent)
                text += tokens.at(int(sent % tokens.size()));
            // Starts from the run's current frame and replaces its text with the whole reply so
            // far, not just the new part.
            StreamFrame frame = workspace.sessions().of(context).runFrame();
            frame.streamingText = text;
            frame.lastTextTokenAt = Timestamp::now();
            workspace.sessions().of(context).stageStreamFrame(frame, false);
        });
        source.start(4);
        QEventLoop loop;
        QTimer::singleShot(int(streamMs), &loop, &QEventLoop::quit);
        loop.exec();
        // Stopped before the run is closed, as the events processed below would otherwise let it
        // stage into a closed run.
        source.stop();
        qApp->removeEventFilter(&clock);
        const double wallSeconds = double(clock.wall.elapsed()) / 1000.0;
        const double cpu = cpuSeconds() - cpuStart;
        workspace.sessions().close(context, true);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        qint64 worst = 0;
        // A frame still unpainted at the end adds no lag; without any paint the worst stays 0.
        for (qint64 lag : clock.lags)
            worst = std::max(worst, lag);
        state.counters["tokens"] = double(sent);
        state.counters["framesPublished"] = published;
        state.counters["framesPainted"] = double(clock.lags.size());
        state.counters["maxLagMs"] = double(worst) / 1e6;
        // 1.5 s of processor time over 3 s is 0.5 cores.
        state.counters["cores"] = cpu / wallSeconds;
        std::printf("frames published %d, painted %lld, worst lag %.1f ms (one frame is 32 ms), cpu %.2f cores\n",
                    published, qsizetype(clock.lags.size()), double(worst) / 1e6, cpu / wallSeconds);
    }
}
BENCHMARK(BM_StreamIntoLongConversation)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication, which picks its platform when made; a caller's own choice
    // stands.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
