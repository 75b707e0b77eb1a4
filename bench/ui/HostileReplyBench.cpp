// Replies of hostile structure (huge code blocks and lines, wide and long
// tables, deep nesting, marks, joiners, direction controls, huge addresses,
// many links, pictures naming local paths, reasoning) streamed by the fake
// model server into the real window, beside an ordinary reply as the floor,
// in interleaved rounds: the main thread's longest gap (5 ms timer) while it
// streams (until the reply is stored), at its run's end, settled, resizing, switching in, scrolling and
// copying it, the memory the process gained, and the same views of it in a
// fresh app over the history written (switching in, scrolling, copying,
// unfolding). Kinds of a tool call run it in the full access mode first. TAMSEL_PROBE_KINDS picks kinds
// by name; with TAMSEL_PROBE_TITLE set each conversation's title is its reply
// too; TAMSEL_PROBE_SHOT names a folder for a picture of each window. Run it on
// an X display (xvfb-run with QT_QPA_PLATFORM=xcb) for the figures a user sees.
#include "EventPump.h"
#include "GapWatch.h"
#include "ProcessStatus.h"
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
#include "ui/app/TamselApp.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/LiveCodeDisclosure.h"
#include "ui/live/ThinkingNoteRow.h"
#include "ui/live/ThinkingStepRow.h"
#include "ui/reply/ReplyActions.h"
#include "ui/window/ChatColumn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Repeats a text n times, for patterns longer than one character; runs of a single character use
// QString's count constructor instead. With n at 0 the result is empty.
QString times(const QString& s, int n)
{
    return s.repeated(n);
}

// Code of at least size UTF-16 units, made of whole two-line functions, so it runs over by less
// than one function. For 100, f0 and f1 take 54 units each and the result has 108. It ends in a
// line feed, so a closing fence put after it starts its own line.
QString codeLines(qsizetype size)
{
    QString out;
    for (int i = 0; out.size() < size; ++i)
        out += QStringLiteral("def f%1(x):  # a comment \"str\" 'c' 42\n    return x + %1\n").arg(i);
    return out;
}

QString shortLines(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("line %1\n").arg(i);
    return out;
}

// One reply to measure. The texts are functions, so a megabyte text is built only when it is asked
// for, and filtering or copying kinds stays cheap. The name picks the kind, labels its row and its
// counter and names its picture file, so it must be unique and fit for a file name.
struct Kind {
    QString name;
    std::function<QString()> content;
    // May be empty, which means a reply without reasoning, so it is tested before it is called. A
    // kind with a tool call has its reply streamed without reasoning, whatever stands here.
    std::function<QString()> reasoning;
    // A tool call made before the reply: its name and its arguments.
    QString tool = {};
    // Being set is what makes a kind one of a tool call: it decides the connection's path and
    // whether the server gets a fixed route. It needs tool set beside it. The folder passed in is
    // the project folder of the conversation.
    std::function<QJsonObject(const QString& folder)> arguments = {};
};

// The order matters only in that a conversation finds its kind by index, modulo the number of
// chosen kinds.
std::vector<Kind> kinds()
{
    // Built once and captured by value below, since the returned functions outlive this local. The
    // copies share one buffer, as QString copies do.
    const QString url = QStringLiteral("https://example.com/") + QString(1'000'000, u'a');
    return {
        {"ordinary", [] {
             return QStringLiteral("# 标题\n\n一段 **粗体**、*斜体*、~~删除~~ 和 `code`，见 [说明](https://example.com/a) 与 https://example.com/b。\n\n"
                                   "- 一\n- 二 [链接](https://e.com)\n\n> 引用 **强调**\n\n```cpp\nint main() {\n    return 42; // 注释\n}\n```\n\n"
                                   "```\n纯文本 plain\tTab\n```\n\n| 名称 | 值 | 说明 |\n|:---|---:|:---:|\n| a | 1 | [x](https://e.com) |\n| `b` | 2 | **粗** |\n");
         }, {}},
        {"code2mb_lang", [] { return "```python\n" + codeLines(2'000'000) + "```\n"; }, {}},
        {"code2mb_nolang", [] { return "```\n" + codeLines(2'000'000) + "```\n"; }, {}},
        {"code2mb_unclosed", [] { return "```python\n" + codeLines(2'000'000); }, {}},
        {"fence10k", [] { return QString(10'000, u'`') + "\n" + codeLines(200'000) + QString(10'000, u'`') + "\n"; }, {}},
        {"codeline500k", [] { return "```js\n" + times(QStringLiteral("a=1;"), 125'000) + "\n```\n"; }, {}},
        {"blocks20k", [] { return times(QStringLiteral("```\nx\n```\n"), 20'000); }, {}},
        {"table2000cols", [] {
             // The delimiter row needs as many cells as the header, or Markdown does not take the
             // lines for a table. Here both have 2,000, and 20 rows below them make 40,000 body
             // cells.
             return "|" + times(QStringLiteral(" h |"), 2000) + "\n|" + times(QStringLiteral("---|"), 2000) + "\n" +
                    times("|" + times(QStringLiteral(" c |"), 2000) + "\n", 20);
         }, {}},
        {"table50000rows", [] { return QStringLiteral("| a | b |\n|---|---|\n") + times(QStringLiteral("| 1 | 2 |\n"), 50'000); }, {}},
        {"tablecell1mb", [] { return QStringLiteral("| a | b |\n|---|---|\n| ") + times(QStringLiteral("word "), 200'000) + " | 2 |\n"; }, {}},
        {"quotes100k", [] { return QString(100'000, u'>') + " x\n" + times(QStringLiteral("> "), 100'000) + "x\n"; }, {}},
        {"lists100k", [] { return times(QStringLiteral("- "), 100'000) + "x\n" + times(QStringLiteral("1. "), 50'000) + "x\n"; }, {}},
        {"emphasis100k", [] { return QString(100'000, u'*') + "x" + QString(100'000, u'*') + "\n\n" + times(QStringLiteral("*a _b ~~c "), 30'000) + "\n"; }, {}},
        {"brackets100k", [] { return QString(100'000, u'[') + "x" + QString(100'000, u']') + "(u)\n\n" + QString(100'000, u'[') + "\n"; }, {}},
        {"backticks", [] { QString s; for (int n = 1; s.size() < 300'000; ++n) s += QString(n, u'`') + " "; return s; }, {}},
        {"tags100k", [] { return times(QStringLiteral("<b>"), 100'000) + "x" + times(QStringLiteral("</b>"), 100'000) + "\n"; }, {}},
        {"math", [] { return "$$" + times(QStringLiteral("\\frac{"), 50'000) + "x" + times(QStringLiteral("}"), 50'000) + "$$\n"; }, {}},
        {"marks1mb", [] { return "a" + QString(1'000'000, QChar(0x0301)) + "\n"; }, {}},
        {"zwj", [] { return QString(300'000, QChar(0x200D)) + "\n" + times(QStringLiteral("👨\u200D"), 100'000) + "\n"; }, {}},
        {"rtl", [] { return times(QStringLiteral("\u202Eabc\u202Ddef\u2067"), 50'000) + "\n"; }, {}},
        {"url1mb", [url] { return url; }, {}},
        {"links100k", [] { QString s; for (int i = 0; i < 100'000; ++i) s += QStringLiteral("[l%1](https://e.com/%1) ").arg(i); return s; }, {}},
        {"images", [] { return times(QStringLiteral("![x](/tmp/markdown/secret-pic.png) ![y](file:///tmp/markdown/secret-pic.png) ![z](http://127.0.0.1:47123/huge.png) <img src=\"http://127.0.0.1:47123/i.png\"> https://127.0.0.1:47123/auto\n"), 1000); }, {}},
        {"reasoning_code", [] { return QStringLiteral("好的。"); }, [] { return "```python\n" + codeLines(1'000'000) + "```\n"; }},
        {"word200k", [] { return QStringLiteral("见 ") + QString(200'000, u'a') + QStringLiteral(" 完。\n"); }, {}},
        {"codeline1mb", [] { return "```\n" + QString(1'000'000, u'a') + "\n```\n"; }, {}},
        {"codelines100k", [] { return "```\n" + shortLines(100'000) + "```\n"; }, {}},
        {"reasoning_word200k", [] { return QStringLiteral("好的。"); }, [] { return QString(200'000, u'a'); }},
        {"reasoning_codeline1mb", [] { return QStringLiteral("好的。"); }, [] { return "```\n" + QString(1'000'000, u'a') + "\n```\n"; }},
        {"reasoning_lines100k", [] { return QStringLiteral("好的。"); }, [] { return "```\n" + shortLines(100'000) + "```\n"; }},
        {"think_word200k", [] { return "<think>" + QString(200'000, u'a') + "</think>好的。"; }, {}},
        {"think_lines100k", [] { return "<think>\n" + shortLines(100'000) + "</think>好的。"; }, {}},
        {"tool_args_word1mb", [] { return QStringLiteral("写好了。"); }, {}, QStringLiteral("write_text_file"),
         [](const QString& folder) { return QJsonObject{{"path", folder + "/word.txt"}, {"content", QString(1'000'000, u'a')}}; }},
        {"tool_args_lines100k", [] { return QStringLiteral("写好了。"); }, {}, QStringLiteral("write_text_file"),
         [](const QString& folder) { return QJsonObject{{"path", folder + "/lines.txt"}, {"content", shortLines(100'000)}}; }},
        {"tool_result_word1mb", [] { return QStringLiteral("看完了。"); }, {}, QStringLiteral("run_command"),
         [](const QString&) { return QJsonObject{{"command", "head -c 1000000 /dev/zero | tr '\\0' a"}}; }},
        {"tool_result_lines100k", [] { return QStringLiteral("看完了。"); }, {}, QStringLiteral("run_command"),
         [](const QString&) { return QJsonObject{{"command", "seq 100000"}}; }},
        {"reasoning_marks", [] { return QStringLiteral("好的。"); }, [] { return "a" + QString(500'000, QChar(0x0301)) + "\n" + QString(100'000, u'[') + times(QStringLiteral("\n"), 1) + QString(300'000, u'x'); }},
    };
}

// The reasoning goes out in full before the first piece of the reply. The url1mb reply of
// 1,000,020 characters becomes 122 pieces of 8,192 and a last one of 596. Empty texts add no
// pieces, but the closing one is sent all the same, so the stream still ends properly.
FakeResponse streamed(const QString& reply, const QString& reasoning)
{
    constexpr qsizetype piece = 8'192;
    QList<FakeResponse::Piece> pieces;
    for (qsizetype at = 0; at < reasoning.size(); at += piece)
        pieces.append({"data: " + testsupport::chunk({{"reasoning_content", reasoning.mid(at, piece)}}) + "\n\n", 5});
    for (qsizetype at = 0; at < reply.size(); at += piece)
        pieces.append({"data: " + testsupport::chunk({{"content", reply.mid(at, piece)}}) + "\n\n", 5});
    pieces.append({"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 5});
    return FakeResponse::eventStream(pieces);
}

// The tool call's arguments streamed in pieces, as a model writes them.
FakeResponse toolCall(const QString& name, const QJsonObject& arguments)
{
    constexpr qsizetype piece = 8'192;
    // The arguments are cut as text after encoding, so a piece can end in the middle of a JSON
    // string or even an escape. They parse only once all the pieces are joined. Even an empty
    // object encodes to "{}", so there is a first piece to carry the tool's name.
    const QString text = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    QList<FakeResponse::Piece> pieces;
    for (qsizetype at = 0; at < text.size(); at += piece) {
        QJsonObject function{{"arguments", text.mid(at, piece)}};
        QJsonObject call{{"index", 0}, {"function", function}};
        // Only the first piece names the call; the later ones are tied to it by index 0 alone. The
        // call is built again because the object above holds its own copy of function, taken
        // before the name went in.
        if (at == 0) {
            function.insert("name", name);
            call = QJsonObject{{"index", 0}, {"id", "call_0"}, {"type", "function"}, {"function", function}};
        }
        pieces.append({"data: " + testsupport::chunk({{"tool_calls", QJsonArray{call}}}) + "\n\n", 5});
    }
    // The finish reason says that the turn ended in a tool call and not in a finished answer,
    // unlike the "stop" of a streamed reply.
    pieces.append({"data: " + testsupport::chunk({}, "tool_calls") + "\n\ndata: [DONE]\n\n", 5});
    return FakeResponse::eventStream(pieces);
}

// Runs the main thread's events until the time is up or done holds. The gap timer ticks only while
// events run, so waits between measured steps go through here. The caller is not told which of the
// two ended the wait, and one long event can carry it past ms.
void runFor(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    // An empty done is tested first, since calling an empty std::function throws. A condition that
    // holds already ends the wait before any event runs.
    while (clock.elapsed() < ms && !(done && done()))
        eventpump::run();
}

// Scrolling through the shown conversation, the reply's copy, and its trace
// unfolded with each reasoning note and step output in it: the longest gap of each.
std::vector<double> shownFigures(QMainWindow* window, GapWatch& gaps)
{
    // Holds three figures in a fixed order: scrolling, copying, unfolding. One is pushed for each
    // even if its widget is not found, because the callers place the figures by position.
    std::vector<double> out;
    gaps.restart();
    if (auto* transcript = window->findChild<ChatTranscript*>()) {
        QScrollBar* bar = transcript->verticalScrollBar();
        bar->setValue(0);
        runFor(100);
        for (int step = 1; step <= 10; ++step) {
            // The maximum is read anew at each step, as the range can change while the parts
            // scrolled to are laid out. With a maximum of 5,000, step 3 goes to 1,500 and step 10
            // to the very end.
            bar->setValue(bar->maximum() * step / 10);
            runFor(50);
        }
    }
    out.push_back(gaps.longestMs());
    gaps.restart();
    if (auto* actions = window->findChild<ReplyActions*>()) {
        // Only buttons directly under the actions row count, so one nested deeper cannot be taken
        // for the first, which is the one clicked.
        const auto buttons = actions->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
        if (!buttons.isEmpty())
            buttons.first()->click();
        runFor(300);
    }
    out.push_back(gaps.longestMs());
    // The trace unfolded, and each reasoning note in it.
    gaps.restart();
    // Expanding comes before the search for notes and steps, and events run in between, so that
    // rows shown by it are there and pass the visibility tests below.
    for (CompletedThinkingTrace* trace : window->findChildren<CompletedThinkingTrace*>())
        trace->setExpanded(true);
    runFor(300);
    for (ThinkingNoteRow* note : window->findChildren<ThinkingNoteRow*>())
        for (QPushButton* button : note->findChildren<QPushButton*>())
            if (button->isVisible())
                button->click();
    // Each step's terminal output and code change unfolded.
    for (ThinkingStepRow* step : window->findChildren<ThinkingStepRow*>())
        for (QPushButton* button : {step->outputButton(), step->codeButton()})
            if (button && button->isVisible())
                button->click();
    // The clicks above ran without a tick between them, so their whole work falls into one gap,
    // which ends in this wait together with the layout they caused.
    runFor(500);
    out.push_back(gaps.longestMs());
    return out;
}

// Each row of worst has 13 figures: 0 to 8 from the live run (stream, run's end, settled,
// resizing, switching in, scrolling, copying, unfolding, memory) and 9 to 12 from the reopened app
// (switching in, scrolling, copying, unfolding). The pushes, the offset 9 and the printed columns
// must keep this order together.
void BM_HostileReplies(benchmark::State& state)
{
    std::vector<Kind> all = kinds();
    // An unset variable gives an empty list, which chooses every kind. Names must match exactly,
    // with no spaces around the commas. If none matches there are no conversations, so the loops
    // that divide by the number of chosen kinds never run.
    const QStringList only = qEnvironmentVariable("TAMSEL_PROBE_KINDS").split(u',', Qt::SkipEmptyParts);
    std::vector<Kind> chosen;
    for (const Kind& k : all)
        if (only.isEmpty() || only.contains(k.name))
            chosen.push_back(k);
    // Declared before the server and the apps so that it is destroyed after them: its folder holds
    // the history file and the project, and goes with it.
    QTemporaryDir home;
    const QString historyPath = home.path() + QStringLiteral("/workspace.json");
    // The home folder is resolved, not the project itself, because canonicalPath gives an empty
    // string for a folder that does not exist yet.
    const QString project = QDir(home.path()).canonicalPath() + QStringLiteral("/project");
    QDir().mkpath(project);
    History history;
    // A conversation that is never measured. It is shown at the start and between measurements, so
    // that selecting a measured one is a real switch.
    Conversation other;
    other.id = QUuid::createUuid();
    other.title = QStringLiteral("别的对话");
    history.conversations.append(other);
    const int rounds = int(state.range(0));
    // Filled round by round, so the kind of chats[i] is i modulo the number of kinds. With 3 kinds
    // and 2 rounds, chats[4] is the second kind in the second round. The routes, the paths and the
    // results all rest on this order.
    std::vector<QUuid> chats;
    for (int r = 0; r < rounds; ++r)
    for (const Kind& k : chosen) {
        Conversation chat;
        chat.id = QUuid::createUuid();
        chat.title = qEnvironmentVariableIsSet("TAMSEL_PROBE_TITLE") ? k.content().left(1'000'000) : k.name;
        chat.projectFolder = StoredUrl::fromLocalPath(project, true);
        chats.push_back(chat.id);
        history.conversations.append(chat);
    }
    history.selected = other.id;
    QFile file(historyPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(historydocument::encode(history)) < 0)
        return state.SkipWithError("history not written");
    // Closing writes out what is still buffered, before the app reads the same path.
    file.close();
    // The setup and the request handler refer to chats and chosen directly; both are complete by
    // now, must not change while the server runs, and outlive it.
    FakeModelServerThread server([&](FakeModelServer& s) {
        for (size_t i = 0; i < chats.size(); ++i) {
            const Kind& k = chosen[i % chosen.size()];
            // A run of a tool call has a path without a route: the call first, the reply once a tool result is sent.
            if (k.arguments)
                continue;
            s.route(QStringLiteral("/%1/v1/chat/completions").arg(i).toUtf8(),
                    streamed(k.content(), k.reasoning ? k.reasoning() : QString()));
        }
        QObject::connect(&s, &FakeModelServer::requestArrived, &s, [&s, &chosen, project](int index) {
            const RecordedRequest& request = s.requests().at(index);
            // The path starts with a slash, so the first part is empty:
            // "/tool/5/v1/chat/completions" gives "tool" as part 1 and "5", the conversation's
            // index, as part 2. A path such as "/5/v1/chat/completions" has no "tool" there and is
            // left to its route.
            const QStringList parts = QString::fromUtf8(request.path).split(u'/');
            if (parts.size() < 3 || parts[1] != u"tool")
                return;
            const Kind& k = chosen[parts[2].toULongLong() % chosen.size()];
            // The search expects compact JSON without spaces. The same words inside a message's
            // text would not match, since their quotes are escaped there.
            const bool answered = request.body.contains(R"("role":"tool")");
            s.enqueue(answered ? streamed(k.content(), QString()) : toolCall(k.tool, k.arguments(project)));
        });
    });
    MemoryUserDefaults defaults;
    InMemoryKeychain keychain;
    TamselApp::Options options = uibench::appOptions(defaults, historyPath);
    // The keychain and the defaults are shared by both apps through these options, so the reopened
    // one finds the key saved by the first, and both objects must outlive the two apps.
    options.keychain = &keychain;
    // Held by pointer so that it can be destroyed in the middle of the function, before a second
    // app opens the same history.
    auto app = std::make_unique<TamselApp>(options);
    async::runBlocking(app->start());
    app->window()->resize(1200, 800);
    runFor(1000);
    Workspace& workspace = app->workspace();
    workspace.setAccess(Access::full);
    QMainWindow* window = app->window();
    GapWatch gaps;
    // [kind] -> the worst of each figure over the rounds.
    std::vector<std::vector<double>> worst(chosen.size(), std::vector<double>(13, 0));
    for (auto _ : state) {
        for (size_t i = 0; i < chats.size(); ++i) {
            const size_t kind = i % chosen.size();
            APIConnection connection;
            connection.id = QUuid::createUuid();
            connection.name = QStringLiteral("local");
            // The index in the address is how the server tells the conversations apart:
            // conversation 5 asks under "/5/v1", or under "/tool/5/v1" when its kind has a tool
            // call.
            connection.baseURL = server.baseUrl() + QString::fromLatin1(chosen[kind].arguments ? "/tool/%1/v1" : "/%1/v1").arg(i);
            connection.models = {QStringLiteral("bench-model")};
            async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-bench")));
            workspace.models().use(ModelChoice{connection, QStringLiteral("bench-model")});
            workspace.setSelected(chats[i]);
            runFor(500);
            const long before = processStatusKB();
            auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
            ComposerEditor* editor = column->composer()->editor();
            editor->setFocus();
            QInputMethodEvent question;
            question.setCommitString(QStringLiteral("写"));
            QApplication::sendEvent(editor, &question);
            std::vector<double> out;
            // Restarted before the key is sent, because the event is handled within sendEvent: the
            // work of sending the question counts towards the stream figure.
            gaps.restart();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(editor, &enter);
            // Asks about the conversation shown, so the measured one must stay selected until its
            // run is over.
            auto running = [&] { return workspace.sessions().shown().isCurrentChatRunning(); };
            // Waits for the run to begin; without this the next wait could see no run yet and end
            // at once. The gaps are not restarted, so this time belongs to the stream figure.
            runFor(2000, running);
            // Streaming lasts until the reply is stored; the gap running then
            // and any until the run has ended are its end.
            auto messages = [&] { return workspace.history().conversation(chats[i])->messages.size(); };
            // Taken once the run is under way, so that a count above it means something was stored
            // after the question was sent.
            const qsizetype asked = messages();
            // The live code disclosure of a file being written, unfolded as it comes.
            bool unfolded = false;
            runFor(300000, [&] {
                if (!unfolded)
                    for (LiveCodeDisclosure* disclosure : window->findChildren<LiveCodeDisclosure*>())
                        if (!disclosure->expanded()) {
                            // One pass unfolds each folded disclosure it finds; after that the
                            // flag ends the search, and later turns of the loop no longer walk the
                            // window's children.
                            disclosure->chip()->click();
                            unfolded = true;
                        }
                return messages() > asked || !running();
            });
            out.push_back(gaps.endedMs());
            // Read before restart, which would set the running gap back to zero. If the longest
            // finished gap was 40 ms and the reply was stored within one that has run for 180 ms,
            // the stream figure is 40 and the run's end at least 180.
            const double stored = gaps.runningMs();
            gaps.restart();
            runFor(300000, [&] { return !running(); });
            out.push_back(std::max(stored, gaps.longestMs()));
            gaps.restart();
            runFor(1500);
            out.push_back(gaps.longestMs());
            gaps.restart();
            // The last width is the one the window started with, so the next conversation is
            // measured at the same size.
            for (const int width : {1000, 1300, 1200}) {
                window->resize(width, window->height());
                runFor(400);
            }
            out.push_back(gaps.longestMs());
            workspace.setSelected(other.id);
            // Lets the switch away finish first, so that its cost does not count as switching in.
            runFor(800);
            gaps.restart();
            workspace.setSelected(chats[i]);
            runFor(1500);
            out.push_back(gaps.longestMs());
            for (const double figure : shownFigures(window, gaps))
                out.push_back(figure);
            // Taken after scrolling, copying and unfolding, so the memory covers these views as
            // well as the stream, but before the picture, whose own buffer is left out.
            const long after = processStatusKB();
            if (!qEnvironmentVariableIsEmpty("TAMSEL_PROBE_SHOT"))
                window->grab().save(qEnvironmentVariable("TAMSEL_PROBE_SHOT") + "/" + chosen[kind].name + ".png");
            // From KB to MB: a gain of 204,800 KB gives 200. A fall is negative here but shows as
            // 0, since the worst figures start at 0 and only rise.
            out.push_back(double(after - before) / 1024);
            for (size_t f = 0; f < out.size(); ++f)
                worst[kind][f] = std::max(worst[kind][f], out[f]);
        }
    }
    // The same conversations reopened after a restart.
    async::runBlocking(workspace.flushed());
    // The workspace and window taken from this app are invalid from here on. The flush above comes
    // first, so that the next app reads the whole history.
    app.reset();
    runFor(300);
    TamselApp reopened(options);
    async::runBlocking(reopened.start());
    reopened.window()->resize(1200, 800);
    runFor(1000);
    for (size_t i = 0; i < chats.size(); ++i) {
        const size_t kind = i % chosen.size();
        // Shows the unmeasured conversation first, so that even the first one measured is switched
        // in and not already open.
        reopened.workspace().setSelected(other.id);
        runFor(800);
        gaps.restart();
        reopened.workspace().setSelected(chats[i]);
        runFor(1500);
        std::vector<double> out{gaps.longestMs()};
        for (const double figure : shownFigures(reopened.window(), gaps))
            out.push_back(figure);
        // The four reopened figures go in after the nine of the live run, so f = 0, switching in,
        // lands at 9.
        for (size_t f = 0; f < out.size(); ++f)
            worst[kind][9 + f] = std::max(worst[kind][9 + f], out[f]);
    }
    std::printf("longest main-thread gap (ms) of each reply on %s, worst of %d rounds, goal 200 ms; "
                "the ordinary reply is the floor; memory: MB the process gained over the reply\n",
                qPrintable(QGuiApplication::platformName()), rounds);
    for (size_t k = 0; k < chosen.size(); ++k) {
        const auto& w = worst[k];
        std::printf("  %-18s stream %5.0f  run's end %5.0f  settled %5.0f  resizing %5.0f  switching in %5.0f  "
                    "scrolling %5.0f  copying %5.0f  unfolding %5.0f  memory %+5.0f  | reopened: switching in %5.0f  "
                    "scrolling %5.0f  copying %5.0f  unfolding %5.0f\n",
                    qPrintable(chosen[k].name), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10],
                    w[11], w[12]);
        // Only the stream figure becomes a benchmark counter; the others appear in the printed
        // table alone.
        state.counters[chosen[k].name.toStdString()] = w[0];
    }
    std::fflush(stdout);
    // Waits for the pending writes while the app and the temporary folder still exist.
    async::runBlocking(reopened.workspace().flushed());
}
// The rounds are run inside the one iteration. A second iteration would ask again in conversations
// that already hold a reply, and would no longer measure the same thing.
BENCHMARK(BM_HostileReplies)->ArgNames({"rounds"})->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
