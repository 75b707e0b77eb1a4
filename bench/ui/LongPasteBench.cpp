// A long pasted message through the real window, as users send one: a log of
// about 1 MB in lines, a word of 200,000 letters, 1 MB of minified JSON on one
// line. A 5 ms timer on the main thread gives the window's longest gap while
// the text is pasted into the composer, while 20 keys are typed after it,
// from the send to the reply's end (the fake model server answers briefly),
// while the revision editor opens on the sent message, while 20 keys are
// typed there, on copying the message, on a search over the conversations for
// a word of it, on switching away and back, and the start of a fresh app over
// the history written; beside the floor, a short message through the same
// steps, interleaved round by round. Run it on an X display (xvfb-run with
// QT_QPA_PLATFORM=xcb) for the figures a user sees.
#include "EventPump.h"
#include "GapWatch.h"
#include "UiBench.h"
#include "base/Async.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/ChatChunk.h"
#include "support/FakeModelServerThread.h"
#include "support/InMemoryKeychain.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/composer/UserMessageBubble.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/ChatSidebar.h"
#include "ui/window/DesktopView.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kKeys = 20;

// The index is the kind number used by textOf, by the benchmark's second argument and in the chat
// titles, so the order has to match the cases of textOf's switch.
const char* const kKinds[] = {"log", "word", "json"};

// The kind's text (the floor: a short message).
QString textOf(int kind, bool floor)
{
    if (floor)
        return QStringLiteral("帮我看看这段日志 request 5123 done");
    switch (kind) {
    case 0: {
        // The line is ASCII, so characters equal bytes. It is 95 characters long, and 1,048,576 /
        // 95 rounds down to 11,037 lines, or 1,048,515 characters.
        const QString line = QStringLiteral(
            "2027-01-01 12:00:03.114 INFO [worker-7] request 5123 done in 38 ms, bytes=20481 path=/v1/items\n");
        return line.repeated(1024 * 1024 / int(line.size()));
    }
    case 1:
        return QString(200'000, QLatin1Char('a'));
    default: {
        const QString item = QStringLiteral(R"({"id":5123,"name":"item","tags":["a","b"],"price":1.25,"ok":true},)");
        return QLatin1Char('[') + item.repeated(1024 * 1024 / int(item.size())) + QLatin1Char(']');
    }
    }
}

// Pumps events for ms milliseconds, or until done returns true. done is asked before each pump, so
// a condition that already holds runs no events. Running out of time is not reported to the
// caller.
void runFor(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        eventpump::run();
}

// sendEvent delivers at once, so the target's handlers have run when this returns. Painting and
// other posted work wait for the next runFor, which is why every caller pumps before it reads a
// gap.
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

// Types kKeys letters into target, each after the window had a turn: the longest gap.
double typeInto(QWidget* target, GapWatch& gaps)
{
    gaps.restart();
    const QString keys = QStringLiteral("typing");
    for (int k = 0; k < kKeys; ++k) {
        // The key code is 0 and the letter travels in the event's text. The six letters repeat, so
        // k = 7 types the "y" at index 1.
        press(target, 0, Qt::NoModifier, keys.mid(k % keys.size(), 1));
        runFor(30);
    }
    return gaps.longestMs();
}

// The order is that of the push_back calls in measure, which fill the first eight. The ninth,
// restart, is appended by the benchmark after the app has gone. A phase added to one place has to
// be added to the other, or the columns shift.
const char* const kPhases[] = {"paste", "typing", "send", "edit opens", "edit typing", "copy", "search",
                               "switching", "restart"};

// The temporary folder is deleted with this object, so it has to outlive every app that reads or
// writes the history inside it. chats is filled by round, then kind, then form, and is read back
// in that order.
struct Home {
    QTemporaryDir folder;
    QUuid other;
    std::vector<QUuid> chats;
    QString historyPath() const { return folder.path() + QStringLiteral("/workspace.json"); }
};

// Last in the window's child order, not by position on screen. The window's widgets can change as
// events run, so measure asks again after editing instead of keeping the pointer.
UserMessageBubble* lastBubble(QMainWindow* window)
{
    const QList<UserMessageBubble*> bubbles = window->findChildren<UserMessageBubble*>();
    return bubbles.isEmpty() ? nullptr : bubbles.last();
}

// Each phase's longest gap for one message sent in chat.
std::vector<double> measure(TamselApp& app, GapWatch& gaps, const Home& home, const QUuid& chat, const QString& text,
                            const QString& word)
{
    Workspace& workspace = app.workspace();
    QMainWindow* window = app.window();
    workspace.setSelected(chat);
    runFor(500);
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    runFor(100);
    std::vector<double> out;

    // The clipboard is filled before the restart, so the cost of placing the text there stays out
    // of the paste figure.
    QGuiApplication::clipboard()->setText(text);
    runFor(100);
    gaps.restart();
    press(editor, Qt::Key_V, Qt::ControlModifier, QString());
    runFor(600);
    out.push_back(gaps.longestMs());
    out.push_back(typeInto(editor, gaps));

    auto messages = [&] { return workspace.history().conversation(chat)->messages.size(); };
    auto running = [&] { return workspace.sessions().shown().isCurrentChatRunning(); };
    // Counted before the send. In an empty chat this is 0, so the wait below ends at two messages
    // with no run going. The count is needed as well as running(), which may still be false just
    // after the key.
    const qsizetype asked = messages();
    gaps.restart();
    press(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    runFor(60000, [&] { return messages() >= asked + 2 && !running(); });
    runFor(300);
    out.push_back(gaps.longestMs());

    UserMessageBubble* bubble = lastBubble(window);
    // An empty result marks the round as failed: the caller adds no restart figure to it, and the
    // table skips phases a round doesn't have.
    if (!bubble)
        return {};
    gaps.restart();
    bubble->beginEditing();
    runFor(600);
    out.push_back(gaps.longestMs());
    QPlainTextEdit* revision = bubble->revisionEditor();
    if (revision) {
        revision->moveCursor(QTextCursor::End);
        out.push_back(typeInto(revision, gaps));
    } else {
        // A zero keeps the later phases at their indexes when there is no revision editor.
        out.push_back(0);
    }
    bubble->cancelEditing();
    runFor(300);

    bubble = lastBubble(window);
    gaps.restart();
    if (bubble)
        bubble->copyMessage();
    runFor(300);
    out.push_back(gaps.longestMs());

    auto* view = window->findChild<DesktopView*>();
    // Search is opened and left to settle before the restart, so this phase covers setting the
    // word, its results and clearing the field again.
    view->setSearching(true);
    runFor(200);
    gaps.restart();
    if (QLineEdit* field = window->findChild<ChatSidebar*>()->searchField()) {
        field->setText(word);
        runFor(600);
        field->clear();
    }
    runFor(300);
    out.push_back(gaps.longestMs());
    view->setSearching(false);
    runFor(200);

    // One figure covers both directions: the longer gap of leaving for the other chat and of
    // coming back.
    gaps.restart();
    workspace.setSelected(home.other);
    runFor(600);
    workspace.setSelected(chat);
    runFor(800);
    out.push_back(gaps.longestMs());
    return out;
}

// One event with the text, then one with the stop reason and the [DONE] line that ends the stream.
// The blank line after each is what closes a server-sent event.
FakeResponse shortReply()
{
    return FakeResponse::eventStream({{"data: " + testsupport::chunk({{"content", QStringLiteral("收到，日志看完了。")}}) + "\n\n", 10},
                                      {"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 10}});
}

// The longest gap from a fresh app's start over the history at path to its first second shown.
double restartGap(const QString& path)
{
    // Defaults and keychain start empty, so only the history file carries over from the earlier
    // app. They are declared before the app because its options point at them, and locals are
    // destroyed in reverse order.
    MemoryUserDefaults defaults;
    InMemoryKeychain keychain;
    TamselApp::Options options = uibench::appOptions(defaults, path);
    options.keychain = &keychain;
    // Made before the app, so constructing the window and the blocking start both count.
    GapWatch gaps;
    TamselApp app(options);
    async::runBlocking(app.start());
    runFor(1000);
    // Read before the flush below, so that the final write doesn't count.
    const double longest = gaps.longestMs();
    async::runBlocking(app.workspace().flushed());
    return longest;
}

void BM_LongPasteGaps(benchmark::State& state)
{
    const int rounds = int(state.range(0));
    const int only = int(state.range(1));
    // A negative argument runs every kind; 2 runs only json.
    auto skipped = [only](int k) { return only >= 0 && only != k; };
    Home home;
    History history;
    Conversation other;
    other.id = QUuid::createUuid();
    other.title = QStringLiteral("别的对话");
    home.other = other.id;
    history.conversations.append(other);
    // Every kind gets its chats here, even one that will be skipped, so the indexes stay the same
    // for any argument.
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 3; ++k)
            for (int form = 0; form < 2; ++form) {
                Conversation chat;
                chat.id = QUuid::createUuid();
                chat.title = QStringLiteral("%1 %2 %3").arg(kKinds[k]).arg(form).arg(r);
                home.chats.push_back(chat.id);
                history.conversations.append(chat);
            }
    history.selected = other.id;
    {
        // The block closes the file, which writes out its buffer before the app opens the same
        // path.
        QFile file(home.historyPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(historydocument::encode(history)) < 0) {
            state.SkipWithError("history not written");
            return;
        }
    }
    FakeModelServerThread server([](FakeModelServer& s) { s.route("/v1/chat/completions", shortReply()); });

    // [kind][form] -> each round's phases.
    std::vector<std::vector<double>> found[3][2];
    for (auto _ : state) {
        MemoryUserDefaults defaults;
        InMemoryKeychain keychain;
        TamselApp::Options options = uibench::appOptions(defaults, home.historyPath());
        options.keychain = &keychain;
        auto app = std::make_unique<TamselApp>(options);
        async::runBlocking(app->start());
        app->window()->resize(1200, 800);
        app->window()->activateWindow();
        runFor(1000);
        Workspace& workspace = app->workspace();
        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("bench-model")};
        async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-bench")));
        workspace.models().use(ModelChoice{connection, QStringLiteral("bench-model")});
        GapWatch gaps;
        size_t next = 0;
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < 3; ++k)
                for (int form = 0; form < 2; ++form) {
                    // The index advances before the skip test, to stay in step with the loops that
                    // made the chats. Round 0, kind 2, form 0 is index 4 whether or not kinds 0
                    // and 1 ran.
                    const QUuid chat = home.chats[next++];
                    if (skipped(k))
                        continue;
                    const QString text = textOf(k, form == 1);
                    // The search word is six characters from the middle of the text; for the word
                    // kind that is "aaaaaa".
                    found[k][form].push_back(measure(*app, gaps, home, chat, text, text.mid(text.size() / 2, 6)));
                }
        // Flushed and then destroyed, so the history is fully on disk and the restarted app is the
        // only one using it.
        async::runBlocking(workspace.flushed());
        app.reset();
        const double restart = restartGap(home.historyPath());
        // One restart is measured over the history of all rounds, so its long and floor columns
        // show the same number. Only rounds holding the eight earlier phases take it, which keeps
        // it at the ninth index.
        for (auto& kind : found)
            for (auto& form : kind)
                for (auto& round : form)
                    if (round.size() + 1 == std::size(kPhases))
                        round.push_back(restart);
    }

    std::printf("longest main-thread gap (ms) of a long pasted message on %s; each row: the long text / floor of a "
                "short message, worst of %d rounds (restart: the history of all of them)\n",
                qPrintable(QGuiApplication::platformName()), rounds);
    for (int k = 0; k < 3; ++k) {
        if (skipped(k))
            continue;
        std::printf("  %-5s", kKinds[k]);
        for (size_t p = 0; p < std::size(kPhases); ++p) {
            double worst[2] = {0, 0};
            for (int form = 0; form < 2; ++form)
                for (const auto& round : found[k][form])
                    if (p < round.size())
                        worst[form] = std::max(worst[form], round[p]);
            std::printf("  %s %.0f / %.0f", kPhases[p], worst[0], worst[1]);
            // Only the long text's figure becomes a counter, named by kind and phase index: json_2
            // is the send of the JSON text.
            state.counters[std::string(kKinds[k]) + "_" + std::to_string(p)] = worst[0];
        }
        std::printf("\n");
    }
    // Output to a pipe or file is buffered, so without this the table could come out after text
    // written later by another route.
    std::fflush(stdout);
}
// The arguments are rounds and kind: first all kinds in one history, then each alone in its own. A
// single iteration keeps the library from repeating the run, which would send into chats that
// already hold messages.
BENCHMARK(BM_LongPasteGaps)->ArgNames({"rounds", "kind"})->Args({1, -1})->Args({1, 0})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
