// Typing into a large draft: the app's composer holding the draft (a role
// group open, so the mention reader runs at every key), characters typed at
// the end one by one, each timed from the key press to the next paint of the
// editor; then the same text pasted into the emptied editor, timed from the
// paste key to the next paint, and one key typed right after it. Beside each,
// the floors: a bare QTextEdit and a bare QPlainTextEdit (the toolkit's
// editor that lays out only what it shows) with the same text and keys.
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

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kKeys = 20;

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

struct Lags {
    double median = 0;
    double p90 = 0;
    double worst = 0;
};

// Milliseconds from sending press (and its release) to the editor's next paint.
double keyToPaint(QAbstractScrollArea& editor, PaintWatcher& watcher, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    watcher.painted = false;
    watcher.armed = true;
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&editor, &release);
    while (!watcher.painted && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Lays the whole document out, as an editor that has held its text a while has.
template <typename Editor>
void finishLayout(Editor& editor)
{
    editor.document()->documentLayout()->documentSize();
    settle();
}

// The median, 90th percentile and worst milliseconds from a key press to the editor's next paint.
template <typename Editor>
Lags typeKeys(Editor& editor)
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
        lags.append(keyToPaint(editor, watcher, 0, Qt::NoModifier, keys.mid(k % keys.size(), 1)));
    }
    qApp->removeEventFilter(&watcher);
    std::sort(lags.begin(), lags.end());
    return {lags[lags.size() / 2], lags[(lags.size() * 9) / 10], lags.last()};
}

// Milliseconds from the paste key to the editor's next paint, and of the key typed right after.
template <typename Editor>
std::pair<double, double> pasteAndType(Editor& editor)
{
    PaintWatcher watcher;
    watcher.watched = editor.viewport();
    qApp->installEventFilter(&watcher);
    editor.setFocus();
    settle();
    const double paste = keyToPaint(editor, watcher, Qt::Key_V, Qt::ControlModifier, QString());
    const double next = keyToPaint(editor, watcher, 0, Qt::NoModifier, QStringLiteral("x"));
    qApp->removeEventFilter(&watcher);
    return {paste, next};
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
    QWidget plainWindow;
    plainWindow.resize(app.window()->size());
    auto* plain = new QPlainTextEdit(&plainWindow);
    plain->setGeometry(editor.geometry());
    plain->setPlainText(text);
    plainWindow.show();
    settle();
    finishLayout(editor);
    finishLayout(*bare);
    finishLayout(*plain);

    Lags ours;
    Lags floor;
    Lags plainFloor;
    std::pair<double, double> oursPaste{0, 0};
    std::pair<double, double> floorPaste{0, 0};
    std::pair<double, double> plainPaste{0, 0};
    for (auto _ : state) {
        app.window()->activateWindow();
        ours = typeKeys(editor);
        bareWindow.activateWindow();
        floor = typeKeys(*bare);
        plainWindow.activateWindow();
        plainFloor = typeKeys(*plain);

        QGuiApplication::clipboard()->setText(text);
        app.window()->activateWindow();
        app.workspace().setDraft(QString());
        settle();
        oursPaste = pasteAndType(editor);
        bareWindow.activateWindow();
        bare->clear();
        settle();
        floorPaste = pasteAndType(*bare);
        plainWindow.activateWindow();
        plain->clear();
        settle();
        plainPaste = pasteAndType(*plain);
    }
    const bool pastedWhole = app.workspace().draft() == text + QStringLiteral("x");
    async::runBlocking(app.workspace().flushed());
    state.counters["keyToPaintMs"] = ours.median;
    state.counters["bareKeyToPaintMs"] = floor.median;
    state.counters["ratio"] = floor.median > 0 ? ours.median / floor.median : 0;
    state.counters["pasteMs"] = oursPaste.first;
    state.counters["barePasteMs"] = floorPaste.first;
    std::printf("%d MB draft, %d keys, key to paint: composer median %.1f ms (p90 %.1f, worst %.1f); bare QTextEdit "
                "median %.1f ms (p90 %.1f, worst %.1f), %.2fx; bare QPlainTextEdit median %.1f ms (p90 %.1f, worst %.1f)\n",
                megabytes, kKeys, ours.median, ours.p90, ours.worst, floor.median, floor.p90, floor.worst,
                floor.median > 0 ? ours.median / floor.median : 0, plainFloor.median, plainFloor.p90, plainFloor.worst);
    std::printf("%d MB paste into an empty editor, paste to paint: composer %.1f ms, next key %.1f ms%s; "
                "bare QTextEdit %.1f ms, next key %.1f ms; bare QPlainTextEdit %.1f ms, next key %.1f ms\n",
                megabytes, oursPaste.first, oursPaste.second, pastedWhole ? "" : " (DRAFT DIFFERS)", floorPaste.first,
                floorPaste.second, plainPaste.first, plainPaste.second);
}

BENCHMARK(BM_TypeIntoLargeDraft)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
