// Start-up of the main window over a history of about 50 MB: loading the
// history file, building the window and its first paint (with no web engine
// made yet); then the workspace's load and the window on their own. The app's
// start is also measured over an empty home, over a run-heavy history
// (every reply with a run of operations, file writes carrying their text) and
// over one of many small records (short texts, several operations a run), in
// this process and in a fresh one, which reports its idle resident memory and
// where its time went (before main, toolkit, app, history load, to the paint).
#include "BenchHome.h"
#include "ChildApp.h"
#include "ChildSessionBus.h"
#include "ChildStart.h"
#include "DisplayHold.h"
#include "HeapFigures.h"
#include "ManyRecordsHistory.h"
#include "PaintWatcher.h"
#include "ProcessStatus.h"
#include "VariedRecordsHistory.h"
#include "RunHeavyHistory.h"
#include "SmallRecordsHistory.h"
#include "base/Async.h"
#include "platform/FontConfigAhead.h"
#include "platform/FreedMemory.h"
#include "platform/SessionBus.h"
#include "platform/UserDefaults.h"
#include "store/HistoryPreload.h"
#include "ui/kit/WebGraphics.h"
#include "store/WorkspaceFolders.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/window/ConversationRow.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/app/TamselApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <vector>

namespace {

// From the start of main, for the child's phase marks.
QElapsedTimer& sinceMain()
{
    static QElapsedTimer clock;
    return clock;
}

// The in-app browser's engine is made on first use, never at start.
bool webEngineExists()
{
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* widget) {
        return QByteArray(widget->metaObject()->className()).contains("WebEngine");
    });
}

// How much longer a heavy user's replies and outputs are than the small records'.
constexpr double kHeavyUserTextScale = 4.4;

struct Fixture {
    QTemporaryDir home;
    QString appFolder;
    qint64 bytes = 0;

    // A workspace over the fixture's history with these defaults.
    WorkspaceEnvironment environment(MemoryUserDefaults& defaults) const
    {
        WorkspaceEnvironment environment;
        environment.appFolder = appFolder;
        environment.documentsFolder = home.path() + QStringLiteral("/Documents");
        environment.defaults = &defaults;
        environment.skinDefaults = &defaults;
        return environment;
    }

    // shownSmallChat: of the small records, the conversation shown at start
    // alone, with its runs: what showing it costs, whatever else the history
    // holds.
    // heavyUser: the many small records with a heavy user's longer replies and
    // outputs, a history file of about 66 MB.
    // manyRecords16, manyRecords66, manyRecords200: 50 short messages a chat,
    // a run of three operations a reply, in as many chats as make a history
    // file of about 16, 66 and 200 MB.
    // variedRecords16, variedRecords66, variedRecords200: records of every kind (benchhistory::variedRecordsHistory).
    enum class Kind { plain, empty, runHeavy, smallRecords, shownSmallChat, heavyUser, manyRecords16, manyRecords66,
                      manyRecords200, variedRecords16, variedRecords66, variedRecords200 };

    explicit Fixture(Kind kind = Kind::plain)
    {
        appFolder = home.path() + QStringLiteral("/Halvex");
        QDir().mkpath(appFolder);
        if (kind == Kind::empty)
            return;
        if (kind == Kind::runHeavy) {
            store(storetest::runHeavyHistory());
            return;
        }
        if (kind == Kind::manyRecords16 || kind == Kind::manyRecords66 || kind == Kind::manyRecords200) {
            const int chats = kind == Kind::manyRecords16 ? 97 : kind == Kind::manyRecords66 ? 400 : 1212;
            store(benchhistory::manyRecordsHistory(chats));
            return;
        }
        if (kind == Kind::variedRecords16 || kind == Kind::variedRecords66 || kind == Kind::variedRecords200) {
            store(benchhistory::variedRecordsHistory(benchhistory::variedChats(kind == Kind::variedRecords16   ? 16
                                                                 : kind == Kind::variedRecords66 ? 66
                                                                                                 : 200)));
            return;
        }
        if (kind == Kind::heavyUser) {
            store(storetest::smallRecordsHistory(400, 50, kHeavyUserTextScale));
            return;
        }
        if (kind == Kind::smallRecords || kind == Kind::shownSmallChat) {
            History history = storetest::smallRecordsHistory();
            if (kind == Kind::shownSmallChat) {
                const QUuid shown = *history.selected;
                history.conversations.removeIf([&](const Conversation& c) { return c.id != shown; });
                history.runs.removeIf([&](const ::Run& run) { return run.conversation != shown; });
            }
            store(history);
            return;
        }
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
        store(history);
    }

    QString historyPath() const { return appFolder + QStringLiteral("/workspace.json"); }

    void store(const History& history)
    {
        const QByteArray encoded = historydocument::encode(history);
        bytes = encoded.size();
        QFile file(historyPath());
        file.open(QIODevice::WriteOnly);
        file.write(encoded);
    }
};

// One history for every benchmark, written once.
const Fixture& sharedFixture()
{
    static const Fixture shared;
    return shared;
}

const Fixture& fixtureOf(int kind)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    if (kind == int(Fixture::Kind::plain))
        return sharedFixture();
    auto& fixture = fixtures[kind];
    if (!fixture)
        fixture = std::make_unique<Fixture>(Fixture::Kind(kind));
    return *fixture;
}

const char* fixtureName(int kind)
{
    switch (Fixture::Kind(kind)) {
    case Fixture::Kind::plain: return "plain";
    case Fixture::Kind::empty: return "empty";
    case Fixture::Kind::runHeavy: return "runHeavy";
    case Fixture::Kind::smallRecords: return "smallRecords";
    case Fixture::Kind::shownSmallChat: return "shownSmallChat";
    case Fixture::Kind::heavyUser: return "heavyUser";
    case Fixture::Kind::manyRecords16: return "manyRecords16";
    case Fixture::Kind::manyRecords66: return "manyRecords66";
    case Fixture::Kind::manyRecords200: return "manyRecords200";
    case Fixture::Kind::variedRecords16: return "variedRecords16";
    case Fixture::Kind::variedRecords66: return "variedRecords66";
    case Fixture::Kind::variedRecords200: return "variedRecords200";
    }
    return "";
}

// The placeholders of rows not built yet within the transcript's visible area.
int visiblePlaceholders(ChatTranscript& transcript)
{
    const QRect visible = transcript.viewport()->rect();
    int shown = 0;
    for (QWidget* row : transcript.content()->findChildren<QWidget*>(QStringLiteral("ChatRowPlaceholder"))) {
        const QRect at(row->mapTo(transcript.viewport(), QPoint(0, 0)), row->size());
        if (row->isVisible() && at.intersects(visible))
            ++shown;
    }
    return shown;
}

// Shows the window at the app's opening size and returns at its first paint.
void showUntilPainted(QWidget& window)
{
    PaintWatcher watcher;
    window.installEventFilter(&watcher);
    window.resize(1220, 800);
    window.show();
    while (!watcher.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window.removeEventFilter(&watcher);
}

void BM_StartupToFirstPaint(benchmark::State& state)
{
    const Fixture& fixture = sharedFixture();
    MemoryUserDefaults defaults;
    double loadMs = 0;
    double buildMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        WorkspaceEnvironment environment = fixture.environment(defaults);
        Workspace workspace(std::move(environment));
        async::runBlocking(workspace.load());
        loadMs += double(clock.nsecsElapsed()) / 1e6;
        InterfaceSettings settings(defaults);
        auto view = std::make_unique<DesktopView>(workspace, settings);
        buildMs += double(clock.nsecsElapsed()) / 1e6;
        showUntilPainted(*view);
        state.PauseTiming();
        const bool webEngine = webEngineExists();
        // Closing the window is not part of the start, nor is the start-up
        // save, which a later start would otherwise wait for.
        view.reset();
        async::runBlocking(workspace.flushed());
        state.ResumeTiming();
        if (webEngine) {
            state.SkipWithError("a web engine view exists at the first paint");
            break;
        }
    }
    state.counters["historyMB"] = double(fixture.bytes) / (1024.0 * 1024.0);
    // From the start, the history loaded and the window built (before its first paint).
    state.counters["loadedMs"] = loadMs / double(state.iterations());
    state.counters["builtMs"] = buildMs / double(state.iterations());
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The app as the program starts it: its stores, the turn stack and the
// settings sheet, the window built before the history is read and filled
// after, up to the window's first paint.
// Arg: the fixture (0 the 50 MB history, 1 an empty home, 2 the run-heavy one,
// 3 one of many small records).
void BM_AppStartToFirstPaint(benchmark::State& state)
{
    const Fixture& fixture = fixtureOf(int(state.range(0)));
    state.SetLabel(fixtureName(int(state.range(0))));
    MemoryUserDefaults defaults;
    for (auto _ : state) {
        TamselApp::Options options;
        options.defaults = &defaults;
        options.historyOverride = fixture.historyPath();
        options.checkUpdates = false;
        auto app = std::make_unique<TamselApp>(options);
        PaintWatcher watcher;
        app->window()->installEventFilter(&watcher);
        async::launch(app->start());
        while (!watcher.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        async::runBlocking(app->workspace().flushed());
        app.reset();
        state.ResumeTiming();
    }
    state.counters["historyMB"] = double(fixture.bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AppStartToFirstPaint)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

using childstart::ChildStart;
using childstart::figureOf;

// The app started in a fresh process of this program (see childStart): from
// the start of the process to its first painted window, and its resident
// memory once idle. Ratios against the empty home measured before (for the
// many small records also against their shown conversation alone: fixture 4).
void BM_ProcessStartAndIdleMemory(benchmark::State& state)
{
    static double emptyMs = 0;
    const int kind = int(state.range(0));
    const Fixture& fixture = fixtureOf(kind);
    // The second arg, 1: the start-up save handed over at the load's end, as
    // before it waited for the first paint (the peer of the held save).
    const bool saveAtOnce = state.range(1) != 0;
    state.SetLabel(QByteArray(fixtureName(kind)).append(saveAtOnce ? "/saveAtOnce" : "").toStdString());
    double paintMs = 0;
    double residentMB = 0;
    double heapMB = 0;
    double heapFreeMB = 0;
    double trimmedMB = 0;
    double phases[4] = {};
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        QStringList arguments{QStringLiteral("--child-start"), fixture.historyPath()};
        if (saveAtOnce)
            arguments.append(QStringLiteral("--save-at-once"));
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QByteArray out;
        while (!out.contains("painted") && child.waitForReadyRead(60000))
            out += child.readAllStandardOutput();
        paintMs += double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        child.waitForFinished(60000);
        out += child.readAllStandardOutput();
        const qsizetype at = out.indexOf("residentKB ");
        if (at < 0) {
            state.SkipWithError("the app's process reported no resident memory");
            break;
        }
        residentMB += figureOf(out, "residentKB ") / 1024.0;
        heapMB += figureOf(out, "heapKB ") / 1024.0;
        heapFreeMB += figureOf(out, "heapFreeKB ") / 1024.0;
        trimmedMB += figureOf(out, "trimmedKB ") / 1024.0;
        // The child's phases, in ms from its main: toolkit made, app built, history loaded, painted.
        const qsizetype marks = out.indexOf("phases ");
        if (marks >= 0) {
            const QList<QByteArray> values = out.mid(marks + 7).split('\n').first().split(' ');
            for (qsizetype i = 0; i < values.size() && i < qsizetype(std::size(phases)); ++i)
                phases[size_t(i)] += values.at(i).toDouble();
        }
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    paintMs /= runs;
    residentMB /= runs;
    state.counters["heapInUseMB"] = heapMB / runs;
    state.counters["heapFreeMB"] = heapFreeMB / runs;
    state.counters["trimmedResidentMB"] = trimmedMB / runs;
    if (Fixture::Kind(kind) == Fixture::Kind::empty && !saveAtOnce)
        emptyMs = paintMs;
    state.counters["paintMs"] = paintMs;
    state.counters["idleResidentMB"] = residentMB;
    state.counters["historyMB"] = double(fixture.bytes) / (1024.0 * 1024.0);
    if (fixture.bytes > 0)
        state.counters["residentPerFile"] = residentMB / (double(fixture.bytes) / (1024.0 * 1024.0));
    // What the history adds: idle resident less the empty home's, measured the same way.
    static double emptyResidentMB = 0;
    if (Fixture::Kind(kind) == Fixture::Kind::empty && !saveAtOnce)
        emptyResidentMB = residentMB;
    if (fixture.bytes > 0 && emptyResidentMB > 0) {
        state.counters["addedMB"] = residentMB - emptyResidentMB;
        state.counters["addedPerFile"] = (residentMB - emptyResidentMB) / (double(fixture.bytes) / (1024.0 * 1024.0));
    }
    // The many small records less their shown conversation alone: what the
    // records add beyond showing a conversation at all.
    static double oneChatResidentMB = 0;
    static qint64 oneChatBytes = 0;
    if (Fixture::Kind(kind) == Fixture::Kind::shownSmallChat) {
        oneChatResidentMB = residentMB;
        oneChatBytes = fixture.bytes;
    }
    if (Fixture::Kind(kind) == Fixture::Kind::smallRecords && oneChatResidentMB > 0) {
        state.counters["recordsAddedMB"] = residentMB - oneChatResidentMB;
        state.counters["recordsAddedPerFile"] =
            (residentMB - oneChatResidentMB) / (double(fixture.bytes - oneChatBytes) / (1024.0 * 1024.0));
    }
    if (emptyMs > 0)
        state.counters["paintVsEmpty"] = paintMs / emptyMs;
    // Where the child's time went: before main, the toolkit, the app's
    // construction, the history's load, the window's refresh to its paint.
    const double painted = phases[3] / runs;
    state.counters["beforeMainMs"] = paintMs - painted;
    state.counters["toolkitMs"] = phases[0] / runs;
    state.counters["appBuiltMs"] = (phases[1] - phases[0]) / runs;
    state.counters["loadMs"] = (phases[2] - phases[1]) / runs;
    state.counters["toPaintMs"] = (phases[3] - phases[2]) / runs;
}
BENCHMARK(BM_ProcessStartAndIdleMemory)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({4, 0})
    ->Args({3, 0})
    ->Args({5, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The empty home's start in a fresh process beside the toolkit's floor: a
// bare widgets window of the same size in a program linked to the toolkit
// alone, started just before it in each round so both see the same load.
// With a display (under xvfb-run, say) both windows go to it, as a user's
// would; without one, to the offscreen platform. Arg 1 gives both a session
// bus, as on a desktop; arg 0 runs them with none.
void BM_EmptyStartVsBareWindow(benchmark::State& state)
{
    const Fixture& fixture = fixtureOf(int(Fixture::Kind::empty));
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/tamsel_bare_window_probe");
    QProcessEnvironment environment = ChildSessionBus::childEnvironment();
    std::optional<ChildSessionBus> bus;
    if (state.range(0) != 0 && !ChildSessionBus::startInto(bus, environment)) {
        state.SkipWithError("no session bus could be started (dbus-daemon)");
        return;
    }
    state.SetLabel((environment.value(QStringLiteral("QT_QPA_PLATFORM"))
                    + (bus ? QStringLiteral("/sessionBus") : QStringLiteral("/noBus")))
                       .toStdString());
    if (!QFile::exists(bare)) {
        state.SkipWithError("the bare window's program is missing beside the bench");
        return;
    }
    std::vector<double> bareMs, appMs;
    double bareMB = 0;
    double appMB = 0;
    for (auto _ : state) {
        const ChildStart floor = childstart::start(bare, {}, environment);
        const ChildStart app = childstart::start(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--child-start"), fixture.historyPath()}, environment);
        if (!floor.reported || !app.reported) {
            state.SkipWithError("a started program reported no resident memory");
            return;
        }
        bareMs.push_back(floor.paintMs);
        appMs.push_back(app.paintMs);
        bareMB += floor.residentMB;
        appMB += app.residentMB;
    }
    using childstart::median;
    const double runs = double(state.iterations());
    state.counters["bareMs"] = median(bareMs);
    state.counters["emptyMs"] = median(appMs);
    state.counters["emptyVsBare"] = median(appMs) / median(bareMs);
    state.counters["bestEmptyVsBare"] = *std::min_element(appMs.begin(), appMs.end()) /
                                        *std::min_element(bareMs.begin(), bareMs.end());
    // The goal holds in every round: each round's app beside the bare window started just before it.
    double worst = 0;
    for (size_t i = 0; i < appMs.size(); ++i)
        worst = std::max(worst, appMs[i] / bareMs[i]);
    state.counters["worstEmptyVsBare"] = worst;
    state.counters["bareResidentMB"] = bareMB / runs;
    state.counters["emptyResidentMB"] = appMB / runs;
    childstart::countLoadAverage(state);
}
BENCHMARK(BM_EmptyStartVsBareWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(7);

// A history of many small records (50 short messages a chat, a run of three
// operations a reply) beside the empty home, each started in a fresh process
// in every round, one just after the other: the start to the first paint
// against the empty home's (goal: within 3x), and the idle memory the history
// adds against its file's size (goal: within 1.0x). Args: the file's size in
// MB (16, 66 or 200), then 1 for a session bus of the bench's own, 0 for none.
void startVsEmpty(benchmark::State& state, Fixture::Kind kind);

void BM_ManyRecordsStartVsEmpty(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    startVsEmpty(state, megabytes <= 16   ? Fixture::Kind::manyRecords16
                        : megabytes <= 66 ? Fixture::Kind::manyRecords66
                                          : Fixture::Kind::manyRecords200);
}

// The same over records of every kind.
void BM_VariedRecordsStartVsEmpty(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    startVsEmpty(state, megabytes <= 16   ? Fixture::Kind::variedRecords16
                        : megabytes <= 66 ? Fixture::Kind::variedRecords66
                                          : Fixture::Kind::variedRecords200);
}

void startVsEmpty(benchmark::State& state, Fixture::Kind kind)
{
    const Fixture& history = fixtureOf(int(kind));
    const Fixture& empty = fixtureOf(int(Fixture::Kind::empty));
    QProcessEnvironment environment = ChildSessionBus::childEnvironment();
    std::optional<ChildSessionBus> bus;
    if (state.range(1) != 0 && !ChildSessionBus::startInto(bus, environment)) {
        state.SkipWithError("no session bus could be started (dbus-daemon)");
        return;
    }
    state.SetLabel((QString::fromLatin1(fixtureName(int(kind))) + u'/'
                    + environment.value(QStringLiteral("QT_QPA_PLATFORM"))
                    + (bus ? QStringLiteral("/sessionBus") : QStringLiteral("/noBus")))
                       .toStdString());
    std::vector<double> emptyMs, historyMs, emptyMB, historyMB;
    for (auto _ : state) {
        const ChildStart plain = childstart::start(QCoreApplication::applicationFilePath(),
                                            {QStringLiteral("--child-start"), empty.historyPath()}, environment);
        const ChildStart full = childstart::start(QCoreApplication::applicationFilePath(),
                                           {QStringLiteral("--child-start"), history.historyPath()}, environment);
        if (!plain.reported || !full.reported) {
            state.SkipWithError("a started program reported no resident memory");
            return;
        }
        emptyMs.push_back(plain.paintMs);
        historyMs.push_back(full.paintMs);
        emptyMB.push_back(plain.residentMB);
        historyMB.push_back(full.residentMB);
    }
    using childstart::median;
    const double fileMB = double(history.bytes) / (1024.0 * 1024.0);
    const double addedMB = median(historyMB) - median(emptyMB);
    state.counters["historyMB"] = fileMB;
    state.counters["emptyMs"] = median(emptyMs);
    state.counters["historyMs"] = median(historyMs);
    state.counters["startVsEmpty"] = median(historyMs) / median(emptyMs);
    state.counters["worstStartVsEmpty"] = *std::max_element(historyMs.begin(), historyMs.end()) / median(emptyMs);
    state.counters["startFloor"] = 3.0;
    state.counters["emptyResidentMB"] = median(emptyMB);
    state.counters["historyResidentMB"] = median(historyMB);
    state.counters["addedMB"] = addedMB;
    state.counters["addedPerFile"] = addedMB / fileMB;
    state.counters["memoryFloor"] = 1.0;
    childstart::countLoadAverage(state);
}
BENCHMARK(BM_ManyRecordsStartVsEmpty)
    ->Args({66, 1})
    ->Args({16, 1})
    ->Args({200, 1})
    ->Args({66, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_VariedRecordsStartVsEmpty)
    ->Args({66, 1})
    ->Args({16, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The workspace alone: reading and decoding the history, the start repairs
// and the first save, before any window exists.
void BM_WorkspaceLoad(benchmark::State& state)
{
    const Fixture& fixture = fixtureOf(int(state.range(0)));
    state.SetLabel(fixtureName(int(state.range(0))));
    MemoryUserDefaults defaults;
    for (auto _ : state) {
        WorkspaceEnvironment environment = fixture.environment(defaults);
        auto workspace = std::make_unique<Workspace>(std::move(environment));
        async::runBlocking(workspace->load());
        state.PauseTiming();
        async::runBlocking(workspace->flushed());
        workspace.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WorkspaceLoad)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window alone over the loaded history: building it and its first paint.
void BM_WindowToFirstPaint(benchmark::State& state)
{
    const Fixture& fixture = fixtureOf(int(state.range(0)));
    state.SetLabel(fixtureName(int(state.range(0))));
    MemoryUserDefaults defaults;
    WorkspaceEnvironment environment = fixture.environment(defaults);
    Workspace workspace(std::move(environment));
    async::runBlocking(workspace.load());
    InterfaceSettings settings(defaults);
    double buildMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto view = std::make_unique<DesktopView>(workspace, settings);
        buildMs += double(clock.nsecsElapsed()) / 1e6;
        showUntilPainted(*view);
        state.PauseTiming();
        // Rows of the selected conversation built for the first paint, and
        // the placeholders that paint showed in place of rows.
        if (auto* transcript = view->findChild<ChatTranscript*>()) {
            state.counters["rowsBuilt"] = transcript->rowsBuilt();
            state.counters["placeholdersShown"] = visiblePlaceholders(*transcript);
        }
        view.reset();
        state.ResumeTiming();
    }
    // Of the whole, the time spent in the window's constructor.
    state.counters["buildMs"] = buildMs / double(state.iterations());
}
BENCHMARK(BM_WindowToFirstPaint)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

// The chat sidebar's tree over the run-heavy history made anew (the recent
// section opened) up to its paint: the rows it made and the heap they hold,
// against the tree with that section closed.
void BM_SidebarTreeToPaint(benchmark::State& state)
{
    const Fixture& fixture = fixtureOf(int(Fixture::Kind::runHeavy));
    MemoryUserDefaults defaults;
    WorkspaceEnvironment environment = fixture.environment(defaults);
    Workspace workspace(std::move(environment));
    async::runBlocking(workspace.load());
    InterfaceSettings settings(defaults);
    DesktopView view(workspace, settings);
    showUntilPainted(view);
    auto* sidebar = view.findChild<QWidget*>(QStringLiteral("ChatSidebar"));
    double heapKB = 0;
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.toggleExpanded(&DesktopView::State::recentExpanded);
        view.refreshNow();
        QCoreApplication::processEvents();
        const double before = heapFigures().inUseBytes;
        state.ResumeTiming();
        view.toggleExpanded(&DesktopView::State::recentExpanded);
        view.refreshNow();
        sidebar->repaint();
        state.PauseTiming();
        heapKB += (heapFigures().inUseBytes - before) / 1024.0;
        rows += double(sidebar->findChildren<ConversationRow*>().size());
        state.ResumeTiming();
    }
    state.counters["conversations"] = double(workspace.history().conversations.size());
    state.counters["rowsMade"] = rows / double(state.iterations());
    state.counters["recentHeapKB"] = heapKB / double(state.iterations());
    async::runBlocking(workspace.flushed());
}
BENCHMARK(BM_SidebarTreeToPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

// A history change that the window shows nothing of (a message in another
// conversation, as a background run brings): the refresh it causes.
void BM_RefreshAfterUnseenChange(benchmark::State& state)
{
    const Fixture& fixture = sharedFixture();
    MemoryUserDefaults defaults;
    WorkspaceEnvironment environment = fixture.environment(defaults);
    Workspace workspace(std::move(environment));
    async::runBlocking(workspace.load());
    InterfaceSettings settings(defaults);
    DesktopView view(workspace, settings);
    view.resize(1220, 800);
    view.show();
    QCoreApplication::processEvents();
    const QUuid other = workspace.history().conversations.at(5).id;
    for (auto _ : state) {
        state.PauseTiming();
        workspace.appendOutsideRun(Message::make(false, QStringLiteral("后台的答复")), other);
        state.ResumeTiming();
        view.refreshNow();
    }
    async::runBlocking(workspace.flushed());
}
BENCHMARK(BM_RefreshAfterUnseenChange)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

long residentNowKB()
{
    return processStatusKB();
}


// The app over a history as the program starts it: "painted" at its first
// paint, then, after two seconds of idling, its resident memory.
int childStart(int argc, char** argv, const QString& historyPath, bool saveAtOnce)
{
    childapp::beforeToolkit(historyPath);
    QApplication app(argc, argv);
    childapp::afterToolkit();
    const double toolkit = double(sinceMain().nsecsElapsed()) / 1e6;
    MemoryUserDefaults defaults;
    TamselApp::Options options;
    options.defaults = &defaults;
    options.historyOverride = historyPath;
    options.checkUpdates = false;
    TamselApp scene(options);
    const double built = double(sinceMain().nsecsElapsed()) / 1e6;
    double loaded = 0;
    QObject::connect(&scene.workspace(), &Workspace::loaded, &app,
                     [&] {
                         loaded = double(sinceMain().nsecsElapsed()) / 1e6;
                         if (saveAtOnce)
                             scene.workspace().releaseStartupSave();
                     });
    PaintWatcher watcher;
    scene.window()->installEventFilter(&watcher);
    async::launch(scene.start());
    while (!watcher.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double painted = double(sinceMain().nsecsElapsed()) / 1e6;
    std::fputs("painted\n", stdout);
    std::fflush(stdout);
    // Ends at the first paint, for a profiler of the start alone.
    if (qEnvironmentVariableIsSet("TAMSEL_BENCH_CHILD_EXIT_AT_PAINT")) {
        std::printf("phases %.2f %.2f %.2f %.2f\n", toolkit, built, loaded, painted);
        benchhome::quickExit(0);
    }
    QTimer::singleShot(2000, &app, &QCoreApplication::quit);
    app.exec();
    const long residentKB = residentNowKB();
    std::printf("residentKB %ld\n", residentKB);
    // Where it goes: the heap handed out, and what a trim of the freed heap would give back.
    const HeapFigures heap = heapFigures();
    std::printf("heapKB %ld\nheapFreeKB %ld\n", long(heap.inUseBytes / 1024.0), long(heap.freeBytes / 1024.0));
    std::printf("anonKB %ld\nfileKB %ld\n", processStatusKB("RssAnon"), processStatusKB("RssFile"));
    malloc_trim(0);
    std::printf("trimmedKB %ld\n", residentNowKB());
    std::printf("phases %.2f %.2f %.2f %.2f\n", toolkit, built, loaded, painted);
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("TAMSEL_BENCH_CHILD_QUICK_EXIT"))
        benchhome::quickExit(0);  // what is live at idle stays unfreed, for a heap profiler
    async::runBlocking(scene.workspace().flushed());
    return 0;
}

int main(int argc, char** argv)
{
    sinceMain().start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchhome::enter();
    if (argc >= 3 && QByteArray(argv[1]) == "--child-start")
        return childStart(argc, argv, QString::fromLocal8Bit(argv[2]), argc > 3 && QByteArray(argv[3]) == "--save-at-once");
    // The run-heavy history written to a file, to profile a child started over it.
    if (argc == 3 && QByteArray(argv[1]) == "--write-run-heavy") {
        QCoreApplication app(argc, argv);
        QFile file(QString::fromLocal8Bit(argv[2]));
        return file.open(QIODevice::WriteOnly) && file.write(historydocument::encode(storetest::runHeavyHistory())) > 0
                   ? 0
                   : 1;
    }
    // The same for the history of many small records.
    if (argc == 3 && QByteArray(argv[1]) == "--write-small-records") {
        QCoreApplication app(argc, argv);
        QFile file(QString::fromLocal8Bit(argv[2]));
        return file.open(QIODevice::WriteOnly) && file.write(historydocument::encode(storetest::smallRecordsHistory())) > 0
                   ? 0
                   : 1;
    }
    // The heavy user's history likewise.
    if (argc == 3 && QByteArray(argv[1]) == "--write-heavy-user") {
        QCoreApplication app(argc, argv);
        QFile file(QString::fromLocal8Bit(argv[2]));
        return file.open(QIODevice::WriteOnly)
                       && file.write(historydocument::encode(storetest::smallRecordsHistory(400, 50, kHeavyUserTextScale))) > 0
                   ? 0
                   : 1;
    }
    // Records of every kind likewise: --write-varied-records <MB> <file>.
    if (argc == 4 && QByteArray(argv[1]) == "--write-varied-records") {
        QCoreApplication app(argc, argv);
        QFile file(QString::fromLocal8Bit(argv[3]));
        return file.open(QIODevice::WriteOnly) &&
                       file.write(historydocument::encode(benchhistory::variedRecordsHistory(benchhistory::variedChats(QByteArray(argv[2]).toInt())))) > 0
                   ? 0
                   : 1;
    }
    // The many small records of about 16, 66 or 200 MB likewise: --write-many-records <MB> <file>.
    if (argc == 4 && QByteArray(argv[1]) == "--write-many-records") {
        QCoreApplication app(argc, argv);
        const int megabytes = QByteArray(argv[2]).toInt();
        const int chats = megabytes <= 16 ? 97 : megabytes <= 66 ? 400 : 1212;
        QFile file(QString::fromLocal8Bit(argv[3]));
        return file.open(QIODevice::WriteOnly)
                       && file.write(historydocument::encode(benchhistory::manyRecordsHistory(chats))) > 0
                   ? 0
                   : 1;
    }
    QApplication app(argc, argv);
    // Its children start one after another on the display, which stays as a desktop's does.
    const DisplayHold display;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
