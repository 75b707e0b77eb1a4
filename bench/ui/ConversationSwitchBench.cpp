// Switching conversations in the app: the time from selecting the other
// conversation to the window's next paint, and to the transcript's last paint
// before it rests (its rows built, its follow scroll ended), between two
// conversations of 2,000 messages (every reply with a run of operations) and,
// in the same rounds, between two empty conversations, the floor. Run it on an
// X display (xvfb-run with QT_QPA_PLATFORM=xcb) for the figures a user sees.
#include "EventPump.h"
#include "RunHeavyHistory.h"
#include "TranscriptPaintWatcher.h"
#include "UiBench.h"
#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "ui/app/TamselApp.h"
#include "ui/chat/ChatTranscript.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kMessages = 2000;

struct Fixture {
    QTemporaryDir home;
    QUuid longChats[2];
    QUuid emptyChats[2];
    qint64 bytes = 0;

    QString historyPath() const { return home.path() + QStringLiteral("/workspace.json"); }

    Fixture()
    {
        History history = storetest::runHeavyHistory(2, kMessages);
        for (int i = 0; i < 2; ++i) {
            longChats[i] = history.conversations[i].id;
            Conversation empty;
            empty.id = QUuid::createUuid();
            empty.title = QStringLiteral("空对话 %1").arg(i);
            emptyChats[i] = empty.id;
            history.conversations.append(empty);
        }
        history.selected = emptyChats[0];
        const QByteArray encoded = historydocument::encode(history);
        bytes = encoded.size();
        QFile file(historyPath());
        file.open(QIODevice::WriteOnly);
        file.write(encoded);
    }
};

// How long the transcript must go unpainted to count as settled.
constexpr qint64 kQuietNs = 300'000'000;

void settle()
{
    for (int i = 0; i < 10; ++i)
        eventpump::run();
}

struct Switch {
    double paintMs = 0;
    double settledMs = 0;
};

// Milliseconds from selecting chat to the next paint, and to the transcript's
// last paint before it stays unpainted for kQuietNs.
Switch switchTo(TamselApp& app, TranscriptPaintWatcher& watcher, const QUuid& chat)
{
    settle();
    QElapsedTimer clock;
    watcher.painted = false;
    watcher.armed = true;
    watcher.clock = &clock;
    watcher.lastTranscriptPaintNs = -1;
    clock.start();
    app.workspace().setSelected(chat);
    while (!watcher.painted && clock.elapsed() < 20000)
        eventpump::run();
    Switch out;
    out.paintMs = double(clock.nsecsElapsed()) / 1e6;
    while (clock.elapsed() < 20000
           && clock.nsecsElapsed() - std::max<qint64>(watcher.lastTranscriptPaintNs, 0) < kQuietNs)
        eventpump::run();
    out.settledMs = double(std::max<qint64>(watcher.lastTranscriptPaintNs, 0)) / 1e6;
    out.settledMs = std::max(out.settledMs, out.paintMs);
    watcher.clock = nullptr;
    return out;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

void BM_SwitchConversations(benchmark::State& state)
{
    static Fixture fixture;
    MemoryUserDefaults defaults;
    TamselApp app(uibench::appOptions(defaults, fixture.historyPath()));
    TranscriptPaintWatcher watcher;
    qApp->installEventFilter(&watcher);
    watcher.armed = true;
    async::launch(app.start());
    QElapsedTimer started;
    started.start();
    while (!watcher.painted && started.elapsed() < 60000)
        eventpump::run();
    // Each long conversation shown once, as a user has seen both before switching.
    switchTo(app, watcher, fixture.longChats[0]);
    switchTo(app, watcher, fixture.longChats[1]);

    const int rounds = int(state.range(0));
    QList<double> full;
    QList<double> empty;
    QList<double> fullSettled;
    QList<double> emptySettled;
    for (auto _ : state) {
        // Interleaved, so a change in the machine's load falls on both.
        for (int r = 0; r < rounds; ++r) {
            const Switch toFull = switchTo(app, watcher, fixture.longChats[r % 2]);
            const Switch toEmpty = switchTo(app, watcher, fixture.emptyChats[r % 2]);
            full.append(toFull.paintMs);
            fullSettled.append(toFull.settledMs);
            empty.append(toEmpty.paintMs);
            emptySettled.append(toEmpty.settledMs);
        }
    }
    qApp->removeEventFilter(&watcher);
    async::runBlocking(app.workspace().flushed());

    const double fullMs = median(full);
    const double emptyMs = median(empty);
    state.counters["switchMs"] = fullMs;
    state.counters["emptySwitchMs"] = emptyMs;
    state.counters["ratio"] = emptyMs > 0 ? fullMs / emptyMs : 0;
    const double settledMs = median(fullSettled);
    const double emptySettledMs = median(emptySettled);
    state.counters["settledMs"] = settledMs;
    state.counters["emptySettledMs"] = emptySettledMs;
    state.counters["historyMB"] = double(fixture.bytes) / (1024.0 * 1024.0);
    state.SetLabel(QGuiApplication::platformName().toStdString());
    std::printf("switch between %d-message conversations on %s: median %.1f ms to the first paint (worst %.1f), "
                "%.1f ms until the transcript settled (worst %.1f); between empty ones: %.1f ms, settled %.1f ms\n",
                kMessages, qPrintable(QGuiApplication::platformName()), fullMs,
                *std::max_element(full.begin(), full.end()), settledMs,
                *std::max_element(fullSettled.begin(), fullSettled.end()), emptyMs, emptySettledMs);
}
BENCHMARK(BM_SwitchConversations)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
