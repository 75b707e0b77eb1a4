// A run's end changes the finished reply's state several times in one turn
// of the event loop (the reply stored, the run's status, its end time): in
// the app's window, fed by the model server, the reply's text is parsed and
// built once per run, its row built once, its trace, changed-files card and
// action bar kept from when they first show, and the settled row draws
// exactly as one built afresh when the conversation is opened again, its
// trace opened too. A reply whose text or skin changes is still built anew;
// one drawn again in place keeps the trace the user opened.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "agent/AgentRuntime.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnLifecycle.h"
#include "support/AppHome.h"
#include "support/ChatChunk.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/TamselApp.h"
#include "ui/chat/AssistantReplyRow.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/TurnChangedFilesCard.h"
#include "ui/reply/ReplyActions.h"
#include "ui/reply/ResponseText.h"
#include "skins/AppSkin.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopView.h"

#include <QCursor>
#include <QDir>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Drives the whole app against a scripted model server and judges how a reply's row is built and
// drawn. Each case starts a Home, scripts the server's stream, types into the composer and waits
// in runEnded; replyRows then finds the drawn rows, and drawn and openTrace take their pictures.
// Choosing the other conversation and coming back gives the freshly built row that those pictures
// are compared with. The count of built texts and the event filter on the application reach beyond
// one row, so the tests take a starting value or remove the filter in time. History and connection
// must be in place before the first message is sent, and end comes last, while the app still
// stands.
const QString kAnswer = QStringLiteral(
    "构建完成，**全部通过**。\n\n```cpp\nint main() { return 0; }\n```\n\n| 模块 | 结果 |\n|---|---|\n| core | 通过 |\n\n"
    "- 第一项\n- 第二项\n");

FakeResponse::Piece event(const QByteArray& payload, int delayMs = 5)
{
    // A server-sent event is a "data: " line closed by an empty line; without the second newline
    // the client would go on waiting for the rest of the event.
    return {"data: " + payload + "\n\n", delayMs};
}

// Cuts the text into content deltas of at most piece UTF-16 units. kAnswer has 102 units, so a
// piece of 24 gives five events, the last of 6 units; the first ends inside the code block, so the
// reply passes through unfinished Markdown while it streams. No finishing chunk is added: callers
// choose how the stream ends.
QList<FakeResponse::Piece> textPieces(const QString& text, qsizetype piece)
{
    QList<FakeResponse::Piece> pieces;
    for (qsizetype at = 0; at < text.size(); at += piece)
        pieces.append(event(testsupport::chunk({{"content", text.mid(at, piece)}})));
    return pieces;
}

// A complete stream: the text's pieces, then a chunk whose finish reason is "stop" and the [DONE]
// line that ends a chat completion. The cases that must not end well use textPieces without this
// tail.
FakeResponse answered(const QString& text, qsizetype piece = 24)
{
    QList<FakeResponse::Piece> pieces = textPieces(text, piece);
    pieces.append({"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 5});
    return FakeResponse::eventStream(pieces);
}

// One round in which the model only asks for a file. The finish reason "tool_calls" hands the turn
// back to the app, which runs the tool and asks again, so a second response must be queued after
// this one.
FakeResponse readsFile(const QString& path)
{
    // In the chat completions format the arguments are a string that holds JSON, not a nested
    // object, hence the object is written out compactly before it goes into the call.
    const QJsonObject function{{"name", "read_text_file"},
                               {"arguments", QString::fromUtf8(QJsonDocument(QJsonObject{{"path", path}}).toJson(QJsonDocument::Compact))}};
    const QJsonObject call{{"index", 0}, {"id", "call_1"}, {"type", "function"}, {"function", function}};
    return FakeResponse::eventStream({event(testsupport::chunk({{"tool_calls", QJsonArray{call}}})),
                                      {"data: " + testsupport::chunk({}, "tool_calls") + "\n\ndata: [DONE]\n\n", 5}});
}

// One round of twelve calls after a long reasoning note: nine reads of the project's files and three writes of new ones.
FakeResponse stepRound(const QString& folder, int round)
{
    QJsonArray calls;
    for (int i = 0; i < 12; ++i) {
        // Calls 0 to 2 write and calls 3 to 11 read, so every round reads f3.txt to f11.txt.
        const bool writes = i < 3;
        // The round is part of a written file's name, so no round writes over another's file:
        // round 2, call 1 writes out/r2-1.txt.
        QJsonObject arguments{{"path", writes ? folder + QStringLiteral("/out/r%1-%2.txt").arg(round).arg(i)
                                              : folder + QStringLiteral("/src/f%1.txt").arg(i)}};
        // Call i writes the same line i + 1 times, so the three new files have one, two and three
        // lines and their counts differ on the changed-files card.
        if (writes)
            arguments.insert("content", QStringLiteral("第 %1 行\n").arg(i).repeated(i + 1));
        const QJsonObject function{{"name", writes ? "write_text_file" : "read_text_file"},
                                   {"arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}};
        // The index tells the calls of one message apart, and the id carries the round too, so
        // that a tool's result matches one call in the whole conversation.
        calls.append(QJsonObject{{"index", i}, {"id", QStringLiteral("call_%1_%2").arg(round).arg(i)},
                                 {"type", "function"}, {"function", function}});
    }
    const QString note = QStringLiteral("第 %1 轮：先读相关的文件，再把改动逐个写回去。").arg(round).repeated(30);
    return FakeResponse::eventStream({event(testsupport::chunk({{"reasoning_content", note}})),
                                      event(testsupport::chunk({{"tool_calls", calls}})),
                                      {"data: " + testsupport::chunk({}, "tool_calls") + "\n\ndata: [DONE]\n\n", 5}});
}

// Many paragraphs: past the length a reply lays out before the event loop comes round.
QString longAnswer()
{
    // Stops at the first paragraph that brings the text to 60,000 units or more. Sent in pieces of
    // 4,000 it makes 15 or 16 events.
    QString text;
    for (int i = 0; text.size() < 60'000; ++i)
        text += QStringLiteral("第 %1 段：构建已经完成，每个单元都按时通过了检查。The build finished in time.\n\n").arg(i);
    return text;
}

// What one test runs on. Members are destroyed in reverse order, so started goes before the
// keychain and the server that the app was given. app is not owned here and stays null until start
// sets it; the accessors below dereference it and must not be called earlier.
struct Home {
    FakeModelServer server;
    InMemoryKeychain keychain;
    AppHome started;
    TamselApp* app = nullptr;
    QUuid other;

    Workspace& workspace() const { return app->workspace(); }
    QMainWindow* window() const { return app->window(); }
    ChatColumn* column() const { return window()->findChild<ChatColumn*>(QStringLiteral("ChatColumn")); }
    bool running() const { return workspace().sessions().shown().isCurrentChatRunning(); }
};

// Brings the app up on a history with two empty conversations, the first of them selected, and one
// connection to the fake server. The second conversation is there only to be switched to, so that
// the first one's rows are dropped and built again.
void start(Home& home)
{
    TamselApp::applyAppFont();
    History history;
    Conversation other;
    other.id = QUuid::createUuid();
    other.title = QStringLiteral("别的对话");
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = QStringLiteral("构建");
    history.conversations.append(chat);
    history.conversations.append(other);
    history.selected = chat.id;
    home.other = other.id;
    // Written before the app starts, so that it loads these conversations and opens on the
    // selected one.
    home.started.writeHistory(history);
    home.app = &home.started.start(&home.keychain);
    Workspace& workspace = home.workspace();
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = home.server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    // Waits for the save to finish, so the connection is stored with its key before a model of it
    // is chosen and a run asks for either.
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-test")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("test-model")});
    // The cases below include file reads and writes, and nothing in them answers a request for
    // approval.
    workspace.setAccess(Access::full);
    home.window()->resize(1200, 800);
    // The pointer away from the window: a reply under it shows its action bar.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    uitest::settle();
}

// Sends as a user does, through the composer. The text arrives as one input method commit, which
// suits Chinese text and needs no key press for each character; Return then submits it. It doesn't
// wait for the run: callers follow it with runEnded or a wait of their own.
void send(Home& home, const QString& text)
{
    ComposerEditor* editor = home.column()->composer()->editor();
    editor->setFocus();
    QInputMethodEvent committed;
    committed.setCommitString(text);
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
}

// Stops background commands first and then waits for the workspace's writes, so that neither is
// still at work when Home is destroyed.
void end(Home& home)
{
    async::runBlocking(home.app->turnStack().runtime().backgroundCommands().stopAll(std::nullopt));
    async::runBlocking(home.workspace().flushed());
}

// The shown conversation's replies as drawn, in order.
QList<AssistantReplyRow*> replyRows(const Home& home)
{
    // Goes by the transcript's own order of messages. A message without a row widget is passed
    // over, and so is a user's message, whose row has no AssistantReplyRow as a direct child.
    // Without a transcript the list is empty.
    QList<AssistantReplyRow*> rows;
    ChatTranscript* transcript = home.column()->transcript();
    if (!transcript)
        return rows;
    for (const QUuid& id : transcript->shownMessages())
        if (QWidget* row = transcript->rowWidget(id))
            if (auto* reply = row->findChild<AssistantReplyRow*>(QString(), Qt::FindDirectChildrenOnly))
                rows.append(reply);
    return rows;
}

QImage drawn(QWidget* widget)
{
    // QImage's comparison also asks for equal formats, so every picture is brought to the same one
    // before it is compared.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the parts of reply rows dropped: each as the deletion of it, or of what holds it, comes.
struct DroppedParts : QObject {
    // Class names as inherits() compares them, by text. A class that is renamed must be renamed
    // here too: an old name matches nothing, its count stays 0, and the check for zero would pass
    // without testing anything.
    static constexpr const char* kinds[] = {"ReplyActions", "ResponseText", "CompletedThinkingTrace", "TurnChangedFilesCard"};
    QHash<QByteArray, qsizetype> count;

    // Starts at the parent, so a reply row isn't taken to be inside itself. It is asked before the
    // deletion is carried out, while the chain of parents still leads up to the row.
    static bool inReply(const QObject* object)
    {
        for (const QObject* up = object->parent(); up; up = up->parent())
            if (qobject_cast<const AssistantReplyRow*>(up))
                return true;
        return false;
    }
    // Sits on the application and so sees the events of its widgets. deleteLater arrives here as
    // DeferredDelete, just before the object goes. It returns false on every path: a true would
    // swallow the event and the widget would never be deleted.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::DeferredDelete || !watched->isWidgetType())
            return false;
        // Children die with their parent without a DeferredDelete of their own, so everything
        // below the widget is looked at along with it. A reply row dropped whole, with its text
        // and its action bar, adds one to each of the two kinds.
        QList<QObject*> gone = watched->findChildren<QObject*>();
        gone.append(watched);
        for (const QObject* part : std::as_const(gone))
            for (const char* kind : kinds)
                if (part->inherits(kind) && inReply(part))
                    ++count[kind];
        return false;
    }
};

// The reply's trace opened, and all its steps shown: its picture, and its header's title.
struct OpenedTrace {
    QImage picture;
    QString title;
};

std::optional<OpenedTrace> openTrace(AssistantReplyRow& reply)
{
    auto* trace = reply.findChild<CompletedThinkingTrace*>();
    if (!trace)
        return std::nullopt;
    // A click toggles the trace, so this expects a closed one. The window settles before the
    // button for the earlier steps is looked for, and again after its click, so that the picture
    // shows the final layout.
    trace->headerButton()->click();
    uitest::settle();
    // Null when no steps are held back; the trace is then already complete.
    if (QPushButton* earlier = trace->earlierStepsButton()) {
        earlier->click();
        uitest::settle();
    }
    return OpenedTrace{drawn(&reply), trace->headerButton()->text()};
}

// Waits until count runs have ended and the window rests.
bool runEnded(Home& home, qsizetype count = 1)
{
    Workspace& workspace = home.workspace();
    // The number of runs is checked too, because before the first run is stored nothing is running
    // and all_of holds for an empty list: the wait would end at once. Every run counts, earlier
    // ones included, so a second run in the same conversation is awaited with 2.
    const bool ended = pumpUntil(
        [&] {
            const QList<::Run>& runs = workspace.history().runs;
            return !home.running() && runs.size() == count &&
                   std::all_of(runs.cbegin(), runs.cend(), [](const ::Run& run) { return run.finishedAt.has_value(); });
        },
        60000);
    uitest::settle();
    // The condition never holds, so this keeps the event loop going for the full second. Work put
    // off until after the run's end, such as a late rebuild or deletion, still happens while the
    // caller is counting.
    pumpUntil([] { return false; }, 1000);
    return ended;
}

// One way for a run to go, with what it must leave behind. The name also ends the test's name and
// the screenshot's file name.
struct RunRow {
    const char* name;
    // Scripts the server and sends; returns once the run is under way or over.
    std::function<void(Home&)> run;
    QString status;
    // Runs in a row, each with its reply: a resumed task is two.
    qsizetype runs = 1;
    // Whether the last reply shows its run's trace.
    bool traced = true;
    // The model's steps in the last run, when the row counts them (the turn's own check may add one).
    std::optional<qsizetype> steps;
};

// GoogleTest finds this through the argument's namespace, so it stays beside RunRow. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const RunRow& row, std::ostream* out)
{
    *out << row.name;
}

class ReplyRowBuilds : public ::testing::TestWithParam<RunRow> {};

// First counts what was built from the message being sent until the window rests, then compares
// pictures of the reply, closed and with its trace open, with those of a row built anew. The
// counting must be over before the conversation is switched, since the switch itself drops rows
// and builds them.
TEST_P(ReplyRowBuilds, AFinishedRunBuildsItsReplyOnceAndDrawsItAsOpenedAgain)
{
    const RunRow& row = GetParam();
    Home home;
    ASSERT_NO_FATAL_FAILURE(start(home));
    Workspace& workspace = home.workspace();
    // Read before anything is sent; only the growth is judged, as texts built earlier in the
    // process may be counted as well.
    const qsizetype texts = ResponseText::allWholeTexts();
    DroppedParts dropped;
    qApp->installEventFilter(&dropped);
    row.run(home);
    ASSERT_TRUE(runEnded(home, row.runs)) << workspace.notice().value_or(QString()).toStdString();
    // Removed before the conversation is switched below, or the parts dropped by that switch would
    // be counted as rebuilt during the run.
    qApp->removeEventFilter(&dropped);
    ChatTranscript* transcript = home.column()->transcript();
    const std::optional<QUuid> chat = workspace.selected();
    ASSERT_TRUE(chat && transcript);
    ASSERT_NE(*chat, home.other);
    const Conversation* conversation = workspace.history().conversation(*chat);
    ASSERT_TRUE(conversation);
    qsizetype replies = 0;
    for (const Message& message : conversation->messages)
        replies += message.fromUser ? 0 : 1;
    const std::optional<QUuid> lastRun = conversation->messages.last().runID;
    ASSERT_TRUE(lastRun && workspace.history().run(*lastRun));
    EXPECT_EQ(workspace.history().run(*lastRun)->status.toStdString(), row.status.toStdString());
    if (row.steps)
        EXPECT_GE(workspace.history().run(*lastRun)->operations.value_or(QList<ChatOperation>{}).size(), *row.steps);
    // One stored reply for each run, failed and stopped ones included; the drawn rows are checked
    // against the same number next.
    ASSERT_EQ(replies, row.runs);
    const QList<AssistantReplyRow*> rows = replyRows(home);
    ASSERT_EQ(rows.size(), row.runs);
    ASSERT_TRUE(rows.last()->replyText());
    // A plain case expects one text and two rows; the resumed case, with two runs, expects two
    // texts and four rows.
    EXPECT_EQ(ResponseText::allWholeTexts() - texts, row.runs) << "each reply's text parsed and built whole";
    // Each run's message and its reply.
    EXPECT_EQ(transcript->rowsBuilt(), 2 * row.runs);

    // No reply's text, trace, changed-files card or action bar was built twice while the runs went on and ended.
    for (const char* kind : DroppedParts::kinds)
        EXPECT_EQ(dropped.count.value(kind), 0) << kind << ": built again before the run's end";
    // The run's review pane, opened by its changed files, is closed: the rows compared take the same width.
    auto closePane = [&home] {
        // The pane has only a toggle here, so it is asked first: toggling a closed pane would open
        // it and narrow the transcript.
        if (home.app->view()->paneOpen()) {
            home.app->view()->toggleRightPane();
            uitest::settle();
        }
    };
    closePane();

    // Taken before openTrace, which leaves the trace open and the row taller.
    const QImage settled = drawn(rows.last());
    home.window()->grab().save(uitest::grabFolder() + QStringLiteral("/reply-window-") + row.name + QStringLiteral(".png"));
    // A mark on the widget itself. A row built later doesn't carry it, so its absence below proves
    // that the second picture comes from another widget and the comparison isn't of a row with
    // itself.
    rows.last()->setProperty("settledRow", true);
    const std::optional<OpenedTrace> settledOpen = openTrace(*rows.last());
    ASSERT_EQ(settledOpen.has_value(), row.traced);
    workspace.setSelected(home.other);
    uitest::settle();
    workspace.setSelected(*chat);
    uitest::settle();
    pumpUntil([] { return false; }, 300);
    closePane();
    const QList<AssistantReplyRow*> again = replyRows(home);
    ASSERT_EQ(again.size(), row.runs);
    ASSERT_FALSE(again.last()->property("settledRow").isValid()) << "opened again, the reply is built anew";
    const QImage opened = drawn(again.last());

    // Sizes are compared on their own, so that a failure tells a changed layout from changed
    // pixels.
    EXPECT_EQ(settled.size(), opened.size());
    EXPECT_TRUE(settled == opened) << "the settled reply draws as one built afresh";
    // Opened, with every step: each step's final state, the time taken, the notes, as a trace built afresh.
    if (const std::optional<OpenedTrace> openedAgain = openTrace(*again.last()); settledOpen && openedAgain) {
        EXPECT_EQ(settledOpen->title.toStdString(), openedAgain->title.toStdString());
        EXPECT_EQ(settledOpen->picture.size(), openedAgain->picture.size());
        EXPECT_TRUE(settledOpen->picture == openedAgain->picture) << "the settled trace opens as one built afresh";
    }
    end(home);
}

// The last argument makes each case's name the end of its test's name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, ReplyRowBuilds,
    ::testing::Values(
        RunRow{"plain",
               [](Home& home) {
                   home.server.route("/v1/chat/completions", answered(kAnswer));
                   send(home, QStringLiteral("构建结果如何？"));
               },
               runstatus::completed},
        RunRow{"toolCall",
               [](Home& home) {
                   const QString path = home.started.home.path() + QStringLiteral("/notes.txt");
                   home.started.home.writeFile(QStringLiteral("notes.txt"), "a\nb\n");
                   // Queued in the order the model is asked: the first request gets the tool call,
                   // the request carrying the file's content gets the answer.
                   home.server.enqueue(readsFile(path));
                   home.server.enqueue(answered(kAnswer));
                   send(home, QStringLiteral("读一下 notes.txt"));
               },
               runstatus::completed},
        RunRow{"manySteps",
               [](Home& home) {
                   // The canonical path has symbolic links resolved, so the paths the model names
                   // and the project folder set below are spelled alike even where the temporary
                   // folder is reached through a link.
                   const QString folder = QDir(home.started.home.path()).canonicalPath() + QStringLiteral("/proj");
                   ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/src")) && QDir().mkpath(folder + QStringLiteral("/out")));
                   for (int i = 0; i < 12; ++i)
                       home.started.home.writeFile(QStringLiteral("proj/src/f%1.txt").arg(i), "int value = 1;\n");
                   const QUuid chat = *home.workspace().selected();
                   // Set before the message is sent, so the run starts with the folder that its
                   // reads and writes lie in.
                   home.workspace().modifyHistory([&](History& history) {
                       history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
                   });
                   // Three rounds of twelve calls make the 36 steps this case asks for at least; a
                   // fourth response closes the turn with text.
                   for (int round = 0; round < 3; ++round)
                       home.server.enqueue(stepRound(folder, round));
                   home.server.enqueue(answered(kAnswer));
                   send(home, QStringLiteral("把文件都整理一遍"));
               },
               runstatus::completed, 1, true, 36},
        RunRow{"long",
               [](Home& home) {
                   home.server.route("/v1/chat/completions", answered(longAnswer(), 4'000));
                   send(home, QStringLiteral("写很长的一段"));
               },
               runstatus::completed},
        RunRow{"stopped",
               [](Home& home) {
                   // These pieces carry no finish chunk and no [DONE], so the run doesn't complete
                   // by itself and the stop below is what ends it.
                   home.server.route("/v1/chat/completions",
                                     FakeResponse::eventStream(textPieces(kAnswer, 24), FakeResponse::Ending::Stall));
                   send(home, QStringLiteral("写一段话"));
                   // Stopped once its text shows; the rest may still wait in the staged frame.
                   ASSERT_TRUE(pumpUntil(
                       [&] { return home.workspace().sessions().streamFrame().streamingText.contains(u"构建完成"); },
                       20000))
                       << home.workspace().sessions().streamFrame().streamingText.toStdString();
                   uitest::settle();
                   home.app->turnStack().turns().stop();
               },
               runstatus::stopped},
        RunRow{"cut",
               [](Home& home) {
                   // The same text without a finish chunk, but with the connection's end: a
                   // partial reply must be stored as failed, not as completed.
                   home.server.route("/v1/chat/completions",
                                     FakeResponse::eventStream(textPieces(kAnswer, 24), FakeResponse::Ending::Cut));
                   send(home, QStringLiteral("写一段话"));
               },
               runstatus::failed},
        RunRow{"refused",
               [](Home& home) {
                   home.server.route("/v1/chat/completions",
                                     FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "upstream down"}}}}, 502));
                   send(home, QStringLiteral("写一段话"));
               },
               runstatus::failed},
        RunRow{"resumed",
               [](Home& home) {
                   home.server.route("/v1/chat/completions",
                                     FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "upstream down"}}}}, 502));
                   send(home, QStringLiteral("写一段话"));
                   // The first run must be over and its reply settled before the button that
                   // resumes it is looked for; the test itself waits for both runs.
                   ASSERT_TRUE(runEnded(home));
                   // The answer is changed before the click, or the resumed run would meet the 502
                   // again.
                   home.server.route("/v1/chat/completions", answered(kAnswer));
                   QPushButton* resume = nullptr;
                   // The last match is kept, so with several such buttons it is the newest reply's
                   // that is pressed.
                   for (AssistantReplyRow* reply : replyRows(home))
                       if (auto* button = reply->findChild<QPushButton*>(QStringLiteral("ResumeInterruptedTask")))
                           resume = button;
                   ASSERT_TRUE(resume);
                   resume->click();
               },
               runstatus::completed, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// One change to a finished reply. Each case either keeps the row's text and trace or replaces
// both; textKept says which and decides every expectation in the test.
struct ChangeRow {
    const char* name;
    // Changes the shown reply as the app would.
    std::function<void(Home&, AssistantReplyRow&)> change;
    // Whether its text view stays as it was: only what is drawn around it changed.
    bool textKept;
};

void PrintTo(const ChangeRow& row, std::ostream* out)
{
    *out << row.name;
}

// The first skin of the catalogue with another id than the shown one. With no other skin it
// returns the shown one, which changes nothing.
AppSkin otherSkin(const DesktopView& view)
{
    for (const AppSkin& skin : view.skinCatalog())
        if (skin.id() != view.skin().id())
            return skin;
    return view.skin();
}

// Built from kAnswer while the program initialises, so it must stay below it: constants of one
// file are initialised in the order they are defined.
const QString kEdited = kAnswer + QStringLiteral("\n补充一句。");

class ReplyRowChanges : public ::testing::TestWithParam<ChangeRow> {};

// Marks the text view and the trace of a settled reply, applies the change and sees whether the
// marks are still there. At the end the changed row is compared with one built after switching
// conversations, so a row updated in place may not differ from a fresh one.
TEST_P(ReplyRowChanges, AReplyIsBuiltAnewOnlyWhenItsTextOrSkinChanged)
{
    const ChangeRow& row = GetParam();
    Home home;
    ASSERT_NO_FATAL_FAILURE(start(home));
    home.server.route("/v1/chat/completions", answered(kAnswer));
    send(home, QStringLiteral("构建结果如何？"));
    ASSERT_TRUE(runEnded(home)) << home.workspace().notice().value_or(QString()).toStdString();
    QList<AssistantReplyRow*> rows = replyRows(home);
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(rows.first()->replyText());
    // A property on the widget outlives a redraw but not a rebuild, so it later tells a kept view
    // from a new one.
    rows.first()->replyText()->setProperty("drawnBefore", true);
    const QString shown = rows.first()->replyText()->text();
    // The user opened the trace: a reply drawn again in place keeps it open.
    auto* trace = rows.first()->findChild<CompletedThinkingTrace*>();
    ASSERT_TRUE(trace);
    trace->headerButton()->click();
    uitest::settle();
    ASSERT_TRUE(trace->expanded());
    trace->setProperty("drawnBefore", true);
    // Read after the first run has ended, so that only texts built by the change itself count: 0
    // when the text is kept, 1 when it is built anew.
    const qsizetype texts = ResponseText::allWholeTexts();

    row.change(home, *rows.first());
    uitest::settle();
    // Fetched again because the change may have deleted the old row; rows, text and trace from
    // before must not be touched from here on.
    rows = replyRows(home);
    ASSERT_EQ(rows.size(), 1);
    ResponseText* text = rows.first()->replyText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("drawnBefore").isValid(), row.textKept);
    EXPECT_EQ(ResponseText::allWholeTexts() - texts, row.textKept ? 0 : 1);
    const Message& stored = home.workspace().history().conversation(*home.workspace().selected())->messages.last();
    // Trimmed on both sides, since the stored text may end in a line break, as kAnswer does, which
    // need not be shown.
    EXPECT_EQ(text->text().trimmed(), QString(stored.text).trimmed());
    // Compares two truths: the shown text is the same as before exactly when the stored text is
    // still kAnswer. Liking and changing the skin give true on both sides, editing gives false on
    // both.
    EXPECT_EQ(text->text() == shown, QString(stored.text) == kAnswer);
    ASSERT_TRUE(rows.first()->actionBar());
    // The tooltip comes from the action bar, which must follow the stored state even when the row
    // is kept: after the click on like it offers to take the like back, in the other cases it
    // offers to like.
    EXPECT_EQ(rows.first()->actionBar()->likeButton()->toolTip(),
              stored.liked == true ? QStringLiteral("取消赞") : QStringLiteral("赞"));
    EXPECT_TRUE(text->isVisible());
    auto* traceAfter = rows.first()->findChild<CompletedThinkingTrace*>();
    ASSERT_TRUE(traceAfter);
    // Trace and text share one fate: a change that keeps the text view must keep the trace widget
    // too, and a rebuilt row has a new, closed one.
    EXPECT_EQ(traceAfter->property("drawnBefore").isValid(), row.textKept);
    EXPECT_EQ(traceAfter->expanded(), row.textKept) << "opened by the user, closed only in a row built anew";

    // Closed again, the reply draws as one built afresh when the conversation is opened again.
    if (traceAfter->expanded()) {
        // A row built afresh has its trace closed, so an open one is closed before the picture.
        // The click toggles, hence the check that it is open.
        traceAfter->headerButton()->click();
        uitest::settle();
    }
    const QImage changed = drawn(rows.first());
    const QUuid chat = *home.workspace().selected();
    // Leaving the conversation and coming back makes the transcript build its rows again from the
    // stored history, which here includes the change.
    home.workspace().setSelected(home.other);
    uitest::settle();
    home.workspace().setSelected(chat);
    uitest::settle();
    pumpUntil([] { return false; }, 300);
    rows = replyRows(home);
    ASSERT_EQ(rows.size(), 1);
    const QImage opened = drawn(rows.first());
    EXPECT_EQ(changed.size(), opened.size());
    EXPECT_TRUE(changed == opened) << "the changed reply draws as one built afresh";
    end(home);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReplyRowChanges,
    ::testing::Values(
        ChangeRow{"liked", [](Home&, AssistantReplyRow& reply) { reply.actionBar()->likeButton()->click(); }, true},
        ChangeRow{"edited",
                  [](Home& home, AssistantReplyRow&) {
                      const QUuid chat = *home.workspace().selected();
                      // Goes straight to the stored history, as no control of the reply is used
                      // for this; the last message is the reply, since the conversation holds one
                      // request and its answer.
                      home.workspace().modifyHistory(
                          [&](History& history) { history.conversation(chat)->messages.last().text = kEdited; });
                  },
                  false},
        ChangeRow{"skin", [](Home& home, AssistantReplyRow&) { home.app->view()->setSkin(otherSkin(*home.app->view())); },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
