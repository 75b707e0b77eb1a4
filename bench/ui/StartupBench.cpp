// Start-up of the main window over a history of about 50 MB: loading the
// history file, building the window and its first paint (with no web engine
// made yet); then the workspace's load and the window on their own.
#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/window/DesktopView.h"
#include "ui/window/InterfaceSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// Counts the paints the view receives.
class PaintWatcher : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The in-app browser's engine is made on first use, never at start.
bool webEngineExists()
{
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* widget) {
        return QByteArray(widget->metaObject()->className()).contains("WebEngine");
    });
}

struct Fixture {
    QTemporaryDir home;
    QString appFolder;
    qint64 bytes = 0;

    Fixture()
    {
        appFolder = home.path() + QStringLiteral("/Halvex");
        QDir().mkpath(appFolder);
        History history = History::fallback();
        const QString paragraph = QStringLiteral("这是一段较长的回复文字，用来把历史文件撑到真实的大小。The quick brown fox jumps. ")
                                      .repeated(24);
        for (int c = 0; c < 400; ++c) {
            Conversation conversation;
            conversation.id = QUuid::createUuid();
            conversation.title = QStringLiteral("对话 %1").arg(c);
            if (c % 17 == 0)
                conversation.pinned = true;
            if (c % 23 == 0)
                conversation.archived = true;
            for (int m = 0; m < 50; ++m)
                conversation.messages.append(Message::make(m % 2 == 0, paragraph));
            history.conversations.append(conversation);
        }
        history.selected = history.conversations.at(1).id;
        const QByteArray encoded = historydocument::encode(history);
        bytes = encoded.size();
        QFile file(appFolder + QStringLiteral("/workspace.json"));
        file.open(QIODevice::WriteOnly);
        file.write(encoded);
    }
};

void BM_StartupToFirstPaint(benchmark::State& state)
{
    static Fixture fixture;
    MemoryUserDefaults defaults;
    for (auto _ : state) {
        WorkspaceEnvironment environment;
        environment.appFolder = fixture.appFolder;
        environment.documentsFolder = fixture.home.path() + QStringLiteral("/Documents");
        environment.defaults = &defaults;
        environment.skinDefaults = &defaults;
        Workspace workspace(std::move(environment));
        async::runBlocking(workspace.load());
        InterfaceSettings settings(defaults);
        DesktopView view(workspace, settings);
        PaintWatcher watcher;
        view.installEventFilter(&watcher);
        view.resize(1220, 800);
        view.show();
        while (!watcher.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        const bool webEngine = webEngineExists();
        view.hide();
        state.ResumeTiming();
        if (webEngine) {
            state.SkipWithError("a web engine view exists at the first paint");
            break;
        }
    }
    state.counters["historyMB"] = double(fixture.bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The workspace alone: reading and decoding the history, the start repairs
// and the first save, before any window exists.
void BM_WorkspaceLoad(benchmark::State& state)
{
    static Fixture fixture;
    MemoryUserDefaults defaults;
    for (auto _ : state) {
        WorkspaceEnvironment environment;
        environment.appFolder = fixture.appFolder;
        environment.documentsFolder = fixture.home.path() + QStringLiteral("/Documents");
        environment.defaults = &defaults;
        environment.skinDefaults = &defaults;
        auto workspace = std::make_unique<Workspace>(std::move(environment));
        async::runBlocking(workspace->load());
        state.PauseTiming();
        workspace.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WorkspaceLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window alone over the loaded history: building it and its first paint.
void BM_WindowToFirstPaint(benchmark::State& state)
{
    static Fixture fixture;
    MemoryUserDefaults defaults;
    WorkspaceEnvironment environment;
    environment.appFolder = fixture.appFolder;
    environment.documentsFolder = fixture.home.path() + QStringLiteral("/Documents");
    environment.defaults = &defaults;
    environment.skinDefaults = &defaults;
    Workspace workspace(std::move(environment));
    async::runBlocking(workspace.load());
    InterfaceSettings settings(defaults);
    for (auto _ : state) {
        DesktopView view(workspace, settings);
        PaintWatcher watcher;
        view.installEventFilter(&watcher);
        view.resize(1220, 800);
        view.show();
        while (!watcher.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        // Rows of the selected conversation built for the first paint.
        if (auto* transcript = view.findChild<ChatTranscript*>())
            state.counters["rowsBuilt"] = transcript->rowsBuilt();
        view.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
