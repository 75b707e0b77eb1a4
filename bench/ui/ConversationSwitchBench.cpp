// Switching conversations in the app: the time from selecting the other
// conversation to the window's next paint, between two conversations of 2,000
// messages (every reply with a run of operations) and, in the same rounds,
// between two empty conversations, the floor.
#include "RunHeavyHistory.h"
#include "UiBench.h"
#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "ui/app/TamselApp.h"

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

// Notes the first paint of any widget once armed.
class PaintWatcher : public QObject {
public:
    bool armed = false;
    bool painted = false;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (armed && event->type() == QEvent::Paint && object->isWidgetType()) {
            painted = true;
            armed = false;
        }
        return false;
    }
};

void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Milliseconds from selecting chat to the next paint.
double switchTo(TamselApp& app, PaintWatcher& watcher, const QUuid& chat)
{
    settle();
    QElapsedTimer clock;
    watcher.painted = false;
    watcher.armed = true;
    clock.start();
    app.workspace().setSelected(chat);
    while (!watcher.painted && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(clock.nsecsElapsed()) / 1e6;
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
    PaintWatcher watcher;
    qApp->installEventFilter(&watcher);
    watcher.armed = true;
    async::launch(app.start());
    QElapsedTimer started;
    started.start();
    while (!watcher.painted && started.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Each long conversation shown once, as a user has seen both before switching.
    switchTo(app, watcher, fixture.longChats[0]);
    switchTo(app, watcher, fixture.longChats[1]);

    const int rounds = int(state.range(0));
    QList<double> full;
    QList<double> empty;
    for (auto _ : state) {
        // Interleaved, so a change in the machine's load falls on both.
        for (int r = 0; r < rounds; ++r) {
            full.append(switchTo(app, watcher, fixture.longChats[r % 2]));
            empty.append(switchTo(app, watcher, fixture.emptyChats[r % 2]));
        }
    }
    qApp->removeEventFilter(&watcher);
    async::runBlocking(app.workspace().flushed());

    const double fullMs = median(full);
    const double emptyMs = median(empty);
    state.counters["switchMs"] = fullMs;
    state.counters["emptySwitchMs"] = emptyMs;
    state.counters["ratio"] = emptyMs > 0 ? fullMs / emptyMs : 0;
    state.counters["historyMB"] = double(fixture.bytes) / (1024.0 * 1024.0);
    std::printf("switch between %d-message conversations: median %.1f ms (worst %.1f); "
                "between empty ones: %.1f ms; %.2fx\n",
                kMessages, fullMs, *std::max_element(full.begin(), full.end()), emptyMs,
                emptyMs > 0 ? fullMs / emptyMs : 0);
}
BENCHMARK(BM_SwitchConversations)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
