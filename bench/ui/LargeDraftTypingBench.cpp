// Typing into a large draft: the app's composer holding the draft (a role
// group open, so the mention reader runs at every key), characters typed at
// the end one by one, each timed from the key press to the next paint of the
// editor; beside it, the floor: a bare QTextEdit with the same text and keys.
#include "UiBench.h"
#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextEdit>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kKeys = 10;

// A draft of about megabytes MB (UTF-8) of mixed Chinese and Latin lines.
QString draftText(int megabytes)
{
    const QString line = QStringLiteral("这一段草稿写给 @Anna 和团队，The change keeps the old behaviour.\n");
    const qsizetype bytes = line.toUtf8().size();
    return line.repeated(int(qsizetype(megabytes) * 1024 * 1024 / bytes));
}

// Notes the first paint of watched once armed.
class PaintWatcher : public QObject {
public:
    QObject* watched = nullptr;
    bool armed = false;
    bool painted = false;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (armed && object == watched && event->type() == QEvent::Paint) {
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

// The median and worst milliseconds from a key press to the editor's next paint.
std::pair<double, double> typeKeys(QTextEdit& editor)
{
    PaintWatcher watcher;
    watcher.watched = editor.viewport();
    qApp->installEventFilter(&watcher);
    editor.setFocus();
    editor.moveCursor(QTextCursor::End);
    settle();
    QList<double> lags;
    const QString keys = QStringLiteral("typing@bo");
    for (int k = 0; k < kKeys; ++k) {
        settle();
        const QString key = keys.mid(k % keys.size(), 1);
        watcher.painted = false;
        watcher.armed = true;
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
        QApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
        QApplication::sendEvent(&editor, &release);
        while (!watcher.painted && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        lags.append(double(clock.nsecsElapsed()) / 1e6);
    }
    qApp->removeEventFilter(&watcher);
    std::sort(lags.begin(), lags.end());
    return {lags[lags.size() / 2], lags.last()};
}

History groupHistory()
{
    History history = History::fallback();
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = QStringLiteral("群聊");
    QList<GPTProfile> members;
    for (const QString& name : {QStringLiteral("Anna"), QStringLiteral("Anna Lee"), QStringLiteral("Bob")})
        members.append(GPTProfile{QUuid::createUuid(), name, QString(), QStringLiteral("设定"), std::nullopt});
    chat.groupMembers = members;
    history.conversations = {chat};
    history.selected = chat.id;
    return history;
}

void BM_TypeIntoLargeDraft(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    const QString text = draftText(megabytes);
    QTemporaryDir home;
    const QString path = home.path() + QStringLiteral("/workspace.json");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(historydocument::encode(groupHistory()));
    }
    MemoryUserDefaults defaults;
    TamselApp app(uibench::appOptions(defaults, path));
    async::launch(app.start());
    QElapsedTimer started;
    started.start();
    ChatColumn* column = nullptr;
    while (started.elapsed() < 60000 && !(column && column->composer() && app.window()->isVisible())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (app.view())
            column = app.view()->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    }
    if (!column || !column->composer()) {
        state.SkipWithError("no chat column");
        return;
    }
    app.window()->activateWindow();
    app.workspace().setDraft(text);
    settle();
    ComposerEditor& editor = *column->composer()->editor();

    QWidget bareWindow;
    bareWindow.resize(app.window()->size());
    auto* bare = new QTextEdit(&bareWindow);
    bare->setAcceptRichText(false);
    bare->setGeometry(editor.geometry());
    bare->setPlainText(text);
    bareWindow.show();
    settle();

    std::pair<double, double> ours{0, 0};
    std::pair<double, double> floor{0, 0};
    for (auto _ : state) {
        app.window()->activateWindow();
        ours = typeKeys(editor);
        bareWindow.activateWindow();
        floor = typeKeys(*bare);
    }
    async::runBlocking(app.workspace().flushed());
    state.counters["keyToPaintMs"] = ours.first;
    state.counters["bareKeyToPaintMs"] = floor.first;
    state.counters["ratio"] = floor.first > 0 ? ours.first / floor.first : 0;
    std::printf("%d MB draft, %d keys: composer median %.1f ms (worst %.1f), bare QTextEdit median %.1f ms "
                "(worst %.1f), %.2fx\n",
                megabytes, kKeys, ours.first, ours.second, floor.first, floor.second,
                floor.first > 0 ? ours.first / floor.first : 0);
}
BENCHMARK(BM_TypeIntoLargeDraft)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
