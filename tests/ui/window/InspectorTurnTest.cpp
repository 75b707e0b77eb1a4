// A turn of the local provider writes a small site into a git project: the
// right pane follows the file being written, lists the turn's files as tabs,
// shows the page live with its sibling script, rolls a new file back into
// the Trash, and closing the pane by hand holds for that run only.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "agent/AgentRuntime.h"
#include "inspector/InspectorItems.h"
#include "library/LibrarySpaceStore.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "../TestTurnStack.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/inspector/InspectorDocument.h"
#include "ui/inspector/modules/InspectorWebPreview.h"
#include "ui/inspector/InspectorWorkbench.h"
#include "ui/inspector/modules/PreviewPage.h"
#include "ui/inspector/WorkbenchReviewPane.h"
#include "ui/inspector/WorkbenchStatusStrip.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/RightPane.h"
#include "ui/app/TamselApp.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/window/WorkbenchHost.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QToolButton>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One streamed chunk in the chat completions format: a single choice with what is new in its
// delta.
QByteArray choice(const QJsonObject& delta)
{
    return compact(QJsonObject{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}});
}

// The closing chunk has an empty delta and the reason: stop ends the reply, tool_calls asks the
// client to run the tool and come back with its result.
QByteArray finish(const char* reason)
{
    return compact(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject()}, {"finish_reason", reason}}}}});
}

FakeResponse answer(const QString& text)
{
    return FakeResponse::eventStream(FakeResponse::sseEvents({choice({{"content", text}}), finish("stop")}));
}

// A call of tool whose arguments arrive in pieces, pauseMs apart, so the
// window sees the file while it is being written.
FakeResponse fileCall(const QString& tool, const QJsonObject& input, int pieces, int pauseMs)
{
    // The counter outlives a single test, so each call built in this process has its own id and a
    // tool result can't be matched to an earlier call.
    static int calls = 0;
    const QString arguments = QString::fromUtf8(compact(input));
    const QString id = QStringLiteral("call_%1").arg(++calls);
    QList<QByteArray> events;
    // Rounded up so that no more than the asked number of fragments comes out: 100 characters in 8
    // pieces give a step of 13, seven fragments of 13 and one of 9. Short arguments may give
    // fewer: 10 characters in 8 pieces make five fragments of 2. pieces must be above zero.
    const qsizetype step = (arguments.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < arguments.size(); at += step) {
        QJsonObject function{{"arguments", arguments.mid(at, step)}};
        QJsonObject call{{"index", 0}, {"function", function}};
        // Id, type and name come with the first fragment alone; the later ones carry just argument
        // text and belong to the same call by their index 0.
        if (at == 0) {
            function.insert(QStringLiteral("name"), tool);
            call = QJsonObject{{"index", 0}, {"id", id}, {"type", "function"}, {"function", function}};
        }
        events.append(choice({{"tool_calls", QJsonArray{call}}}));
    }
    events.append(finish("tool_calls"));
    QList<FakeResponse::Piece> paced = FakeResponse::sseEvents(events);
    // The first event keeps its own timing and the pause goes before each later one. With 8
    // fragments at 150 ms the call takes over a second, long enough to watch the pane.
    for (qsizetype i = 1; i < paced.size(); ++i)
        paced[i].delayMs = pauseMs;
    return FakeResponse::eventStream(paced);
}

FakeResponse write(const QString& path, const QString& content, int pieces, int pauseMs)
{
    return fileCall(QStringLiteral("write_text_file"), {{"path", path}, {"content", content}}, pieces, pauseMs);
}

// An answer streamed in pieces, pauseMs apart.
FakeResponse pacedAnswer(const QStringList& pieces, int pauseMs)
{
    QList<QByteArray> events;
    for (const QString& piece : pieces)
        events.append(choice({{"content", piece}}));
    events.append(finish("stop"));
    QList<FakeResponse::Piece> paced = FakeResponse::sseEvents(events);
    for (qsizetype i = 1; i < paced.size(); ++i)
        paced[i].delayMs = pauseMs;
    return FakeResponse::eventStream(paced);
}

// The heading reads 等待脚本 (waiting for the script) until app.js replaces it with 你好，预览, so its text
// shows whether the preview loaded the sibling script and not just the page.
const char kPage[] = "<!doctype html>\n<html>\n<head><meta charset=\"utf-8\"><title>站点</title></head>\n"
                     "<body>\n<h1 id=\"title\">等待脚本</h1>\n<p>这是本轮写出的页面。</p>\n"
                     "<script src=\"app.js\"></script>\n</body>\n</html>\n";
const char kScript[] = "document.getElementById('title').textContent = '你好，预览';\n"
                       "document.body.style.background = 'rgb(230, 240, 255)';\n";

// Each test has its own home folder, git project, model server and window. The body queues the
// model's answers, sends a message as a user would and pumps events while the turn runs, so the
// tests see states in the middle of a turn as well as its end.
class InspectorTurnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The web engine reads these flags when it starts, so they must be set before the first
        // page is made; a value already in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        TamselApp::applyAppFont();
        folder = home.home.path() + QStringLiteral("/site");
        ASSERT_TRUE(QDir().mkpath(folder));
        git({QStringLiteral("init"), QStringLiteral("-q")});
        QFile readme(folder + QStringLiteral("/README.md"));
        ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
        readme.write("# site\n");
        readme.close();
        git({QStringLiteral("add"), QStringLiteral("README.md")});
        // The identity is given on the command line, so the commit works where git has no user
        // configured.
        git({QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"), QStringLiteral("user.email=t@example.invalid"),
             QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("init")});

        workspace = std::make_unique<Workspace>(home.environment(&keychain));
        // As the app wires it: a run's file items come from the inspector's rules.
        workspace->sessions().setInspectorItemsBuilder(&inspectoritems::items);
        stack = std::make_unique<uitest::TestTurnStack>(*workspace, home.home.defaults());
        async::runBlocking(workspace->load());
        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("m")};
        async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-local")));
        workspace->models().use(ModelChoice{connection, QStringLiteral("m")});
        ConversationActions::of(*workspace).newChat();
        ASSERT_TRUE(workspace->selected());
        chat = *workspace->selected();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
            history.directory = StoredUrl::fromLocalPath(folder, true);
        });
        // "帮我批准": writes inside the project folder ask nothing.
        workspace->setAccess(Access::scoped);

        interface = std::make_unique<InterfaceSettings>(home.home.defaults());
        window = std::make_unique<QMainWindow>();
        WindowServices services = stack->services();
        services.workbench = &workbenchhost::make;
        // The window is the parent and owns the view; the plain pointer is valid until TearDown
        // resets the window.
        view = new DesktopView(*workspace, *interface, std::move(services), window.get());
        library = std::make_unique<LibrarySpaceStore>(home.home.path() + QStringLiteral("/library"));
        view->setLibrary(library.get());
        window->setCentralWidget(view);
        window->resize(1400, 860);
        window->show();
        uitest::settle();
        view->refreshNow();
        uitest::settle();
    }
    void TearDown() override
    {
        // A failed ASSERT in SetUp may leave view null and the stack unmade, so the turn's
        // clean-up is skipped then.
        if (view) {
            pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
            async::runBlocking(stack->stack().runtime().backgroundCommands().stopAll(std::nullopt));
        }
        // The window goes first because its view uses the library, the workspace and the settings.
        window.reset();
        library.reset();
        uitest::settle();
        // Git keeps its objects read-only; the home goes whole.
        QDir(folder + QStringLiteral("/.git")).removeRecursively();
    }

    // An ASSERT in a helper ends the helper alone. SetUp goes on after a failed git call, but
    // GoogleTest then leaves out the test body because a fatal failure is recorded.
    void git(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral("git"), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    }
    // Types and sends as a user does, then returns as soon as the run has started, not when it
    // ends. Queue the server's answers before calling this, as the request may go out during the
    // wait. A failed ASSERT here doesn't stop the calling test.
    void send(const QString& text)
    {
        auto* column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
        ASSERT_TRUE(column && column->composer());
        ComposerEditor* editor = column->composer()->editor();
        editor->setFocus();
        QInputMethodEvent committed;
        committed.setCommitString(text);
        QApplication::sendEvent(editor, &committed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(editor, &enter);
        ASSERT_TRUE(pumpUntil([&] { return running(); }, 10000))
            << workspace->notice().value_or(QString()).toStdString();
    }
    bool running() const { return workspace->sessions().shown().isCurrentChatRunning(); }
    // Waits for the turn to end; an approval card would be a fault here.
    bool finished()
    {
        // The flag stays set once a card was seen, and ends the wait at once: without that, a turn
        // waiting for approval would use up all 30 seconds.
        bool carded = false;
        const bool ended = pumpUntil([&] {
            carded = carded || workspace->sessions().shown().approval().has_value();
            // Both must hold: the chat no longer runs and the router has nothing left, so that
            // nothing of the turn is still under way when the test reads its results.
            return carded || (!running() && workspace->sessions().router().isEmpty());
        }, 30000);
        EXPECT_FALSE(carded) << "a write inside the project asked for approval";
        return ended && !carded;
    }
    // Null while the pane is hidden or holds something other than the workbench. Widgets may be
    // replaced on a refresh, so it is better to call this and document() again than to keep the
    // result across turns.
    InspectorWorkbench* workbench() const
    {
        auto* pane = view->findChild<RightPane*>(QStringLiteral("RightPane"));
        return pane && pane->isVisible() ? qobject_cast<InspectorWorkbench*>(pane->content()) : nullptr;
    }
    QString describePane() const
    {
        auto* pane = view->findChild<RightPane*>(QStringLiteral("RightPane"));
        if (!pane)
            return QStringLiteral("no right pane");
        return QStringLiteral("visible %1, content %2, run %3")
            .arg(pane->isVisible())
            .arg(pane->content() ? QString::fromLatin1(pane->content()->metaObject()->className()) : QStringLiteral("none"))
            .arg(view->inspectorRun() ? view->inspectorRun()->id.toString() : QStringLiteral("none"));
    }
    InspectorDocument* document() const
    {
        InspectorWorkbench* shown = workbench();
        return shown ? shown->reviewPane()->document() : nullptr;
    }
    QString snapshotText() const
    {
        // An empty string stands for no workbench and for no text, so a wait for a given text can
        // poll this at any time.
        InspectorWorkbench* shown = workbench();
        return shown ? shown->statusStrip()->status().snapshotText.value_or(QString()) : QString();
    }
    // The same header button closes an open pane and opens a closed one. The refresh after the
    // click lets the view take in the new state before the test reads it.
    void clickPanelToggle()
    {
        auto* toggle = view->findChild<QToolButton*>(QStringLiteral("BrowserPanelToggle"));
        ASSERT_TRUE(toggle);
        toggle->click();
        uitest::settle();
        view->refreshNow();
        uitest::settle();
    }
    // The window, or a dialog of its own.
    void grab(const QString& name, QWidget* widget = nullptr)
    {
        uitest::settle();
        const QString path = uitest::grabFolder() + QStringLiteral("/inspector-turn-") + name + QStringLiteral(".png");
        EXPECT_TRUE((widget ? widget : window.get())->grab().save(path)) << path.toStdString();
    }
    QVariant run(InspectorWebPreview* preview, const QString& script)
    {
        QVariant value;
        bool done = false;
        // The script runs in the page's own process and the result comes by callback, so events
        // are pumped until done is set. done is needed besides value, as a script may well give a
        // null result.
        preview->page()->runJavaScript(script, [&](const QVariant& v) {
            value = v;
            done = true;
        });
        pumpUntil([&] { return done; }, 5000);
        return value;
    }

    // Declared in the order of need, as members are destroyed from the last to the first: the
    // server, home and keychain outlast the workspace, and the workspace outlasts the stack built
    // on it.
    FakeModelServer server;
    uitest::WorkspaceHome home;
    InMemoryKeychain keychain;
    QString folder;
    QUuid chat;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<uitest::TestTurnStack> stack;
    std::unique_ptr<InterfaceSettings> interface;
    std::unique_ptr<LibrarySpaceStore> library;
    std::unique_ptr<QMainWindow> window;
    DesktopView* view = nullptr;
};

TEST_F(InspectorTurnTest, ATurnWritingASiteOpensThePaneShowsThePageAndRollsBack)
{
    const QString page = folder + QStringLiteral("/index.html");
    const QString script = folder + QStringLiteral("/app.js");
    // One queued response answers one request of the turn: the page's call, then after its result
    // the script's call, then the closing text. The order here is the order of the turn.
    server.enqueue(write(page, QString::fromUtf8(kPage), 8, 150));
    server.enqueue(write(script, QString::fromUtf8(kScript), 6, 150));
    server.enqueue(answer(QStringLiteral("页面和脚本都写好了。")));
    ASSERT_FALSE(view->state().inspectorOpen);
    send(QStringLiteral("写一个带脚本的页面"));

    // The pane opens on the page while the turn is still writing it.
    ASSERT_TRUE(pumpUntil([&] { return view->state().inspectorOpen || !running(); }, 20000));
    ASSERT_TRUE(view->state().inspectorOpen) << "the turn ended before the pane opened";
    // Until the call names its path the pane shows the placeholder of the page being made.
    ASSERT_TRUE(pumpUntil([&] { return view->state().inspectorPath == page || !running(); }, 20000));
    EXPECT_EQ(view->state().inspectorPath, page);
    EXPECT_TRUE(running());
    ASSERT_TRUE(pumpUntil([&] { return workbench() && document(); }, 5000)) << describePane().toStdString();
    EXPECT_EQ(workbench()->reviewPane()->tabKeys().value(0), page);
    grab(QStringLiteral("writing"));

    // Then it follows the script as that is written.
    ASSERT_TRUE(pumpUntil([&] { return view->state().inspectorPath == script || !running(); }, 20000));
    EXPECT_EQ(view->state().inspectorPath, script);
    ASSERT_TRUE(finished());
    view->refreshNow();
    uitest::settle();
    ASSERT_TRUE(QFile::exists(page) && QFile::exists(script));

    InspectorWorkbench* shown = workbench();
    ASSERT_TRUE(shown);
    // The tabs keep the order in which the turn wrote the files, although the pane now shows the
    // second.
    EXPECT_EQ(shown->reviewPane()->tabKeys(), (QStringList{page, script}));
    ASSERT_TRUE(pumpUntil([&] { return snapshotText() == QStringLiteral("快照保护已开启"); }, 5000))
        << snapshotText().toStdString();

    // The page's tab shows it live, its sibling script served from the project.
    QAbstractButton* pageTab = shown->reviewPane()->tab(page);
    ASSERT_TRUE(pageTab);
    pageTab->click();
    uitest::settle();
    view->refreshNow();
    uitest::settle();
    ASSERT_TRUE(document());
    EXPECT_TRUE(document()->inPreviewMode());
    auto* preview = qobject_cast<InspectorWebPreview*>(document()->webPreview());
    ASSERT_TRUE(preview);
    QVariant title;
    pumpUntil([&] {
        // Until the element exists the && yields null and String makes it the text null, so an
        // early poll gets an ordinary answer rather than an error.
        title = run(preview, QStringLiteral("String(document.getElementById('title') && "
                                            "document.getElementById('title').textContent)"));
        return title == QStringLiteral("你好，预览");
    }, 10000);
    EXPECT_EQ(title.toString(), QStringLiteral("你好，预览"));
    EXPECT_EQ(preview->view()->url(), PreviewPage::documentUrl());
    EXPECT_TRUE(preview->servesAssets());
    grab(QStringLiteral("live-page"));

    // The library lists what the turn delivered.
    library->go(LibrarySpaceSection::of(LibrarySpaceSection::Kind::all));
    // Two delivered files: README.md was in the project before the turn and isn't counted.
    ASSERT_TRUE(pumpUntil([&] { return library->visibleItems().size() == 2; }, 5000));

    // Rolling the new script back puts it in the Trash; one snapshot is left.
    QAbstractButton* scriptTab = shown->reviewPane()->tab(script);
    ASSERT_TRUE(scriptTab);
    scriptTab->click();
    uitest::settle();
    // The script is new in this turn, so its rollback has no earlier content to bring back and
    // removes the file.
    ASSERT_TRUE(document() && document()->offersRollback());
    auto* rollback = document()->findChild<QToolButton*>(QStringLiteral("RollbackSnapshot"));
    ASSERT_TRUE(rollback);
    rollback->click();
    QMessageBox* confirmation = nullptr;
    // The click returns with the box still open, so the test can look for it; a call that blocked
    // until an answer came would never get here.
    ASSERT_TRUE(pumpUntil([&] {
        confirmation = document() ? document()->findChild<QMessageBox*>(QStringLiteral("RollbackConfirmation")) : nullptr;
        return confirmation && confirmation->isVisible();
    }, 5000));
    grab(QStringLiteral("rollback-confirmation"), confirmation);
    ASSERT_TRUE(confirmation->defaultButton());
    EXPECT_EQ(confirmation->defaultButton()->text(), QStringLiteral("取消"));
    QAbstractButton* trash = nullptr;
    for (QAbstractButton* button : confirmation->buttons())
        if (button->text() == QStringLiteral("移入废纸篓"))
            trash = button;
    ASSERT_TRUE(trash);
    trash->click();
    // The turn wrote two files; with the script rolled back the page's snapshot remains, so the
    // strip counts one.
    ASSERT_TRUE(pumpUntil([&] { return snapshotText() == QStringLiteral("1 个快照可用"); }, 10000))
        << snapshotText().toStdString();
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_TRUE(QFile::exists(page));
    // The freedesktop.org Trash keeps removed files under files in the Trash folder of the data
    // home, here the one inside the test's own home.
    QFile trashed(home.home.dataHome() + QStringLiteral("/Trash/files/app.js"));
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), QByteArray(kScript));
    grab(QStringLiteral("rolled-back"));

    // The library, which listed both delivered files, keeps the script only in its trash.
    const auto listed = [&](LibrarySpaceSection::Kind kind) {
        library->go(LibrarySpaceSection::of(kind));
        QStringList names;
        for (const LibrarySpaceItem& item : library->visibleItems())
            names.append(item.filename);
        names.sort();
        return names;
    };
    ASSERT_TRUE(pumpUntil([&] { return listed(LibrarySpaceSection::Kind::trash) == QStringList{"app.js"}; }, 5000))
        << listed(LibrarySpaceSection::Kind::trash).join(u' ').toStdString();
    EXPECT_EQ(listed(LibrarySpaceSection::Kind::all), QStringList{"index.html"});
    EXPECT_FALSE(library->issue()) << library->issue()->toStdString();
}

TEST_F(InspectorTurnTest, ClosingThePaneByHandHoldsForThatRunOnly)
{
    const QString notes = folder + QStringLiteral("/notes.md");
    const QString style = folder + QStringLiteral("/style.css");
    // Ten fragments 150 ms apart leave over a second in which to close the pane before the first
    // file is done.
    server.enqueue(write(notes, QStringLiteral("# 笔记\n\n第一行\n第二行\n"), 10, 150));
    server.enqueue(write(style, QStringLiteral("body { margin: 0; }\n"), 4, 100));
    server.enqueue(answer(QStringLiteral("写好了。")));
    send(QStringLiteral("写两个文件"));
    ASSERT_TRUE(pumpUntil([&] { return view->state().inspectorOpen || !running(); }, 20000));
    ASSERT_TRUE(view->state().inspectorOpen && running());
    ASSERT_TRUE(pumpUntil([&] { return view->state().inspectorPath == notes || !running(); }, 20000));
    ASSERT_TRUE(running());

    // Closed by the header's button while the run writes: its later files leave it closed.
    clickPanelToggle();
    ASSERT_FALSE(view->state().inspectorOpen);
    bool reopened = false;
    ASSERT_TRUE(pumpUntil([&] {
        // Looked at on every poll, so a pane seen open for the second file counts even if it
        // closed again; the state at the end alone wouldn't show it.
        reopened = reopened || view->state().inspectorOpen;
        return !running() && workspace->sessions().router().isEmpty();
    }, 30000));
    EXPECT_FALSE(reopened);
    // Without the second file the pane would have had no reason to reopen, and the check above
    // would prove nothing.
    EXPECT_TRUE(QFile::exists(style)) << "the run went on to its second file";
    view->refreshNow();
    uitest::settle();
    EXPECT_FALSE(view->state().inspectorOpen);
    grab(QStringLiteral("closed-by-hand"));

    // The next run's first write opens it again.
    const QString next = folder + QStringLiteral("/next.js");
    server.enqueue(write(next, QStringLiteral("console.log('next');\n"), 6, 150));
    server.enqueue(answer(QStringLiteral("好了。")));
    send(QStringLiteral("再写一个"));
    ASSERT_TRUE(pumpUntil([&] { return view->state().inspectorOpen || !running(); }, 20000));
    EXPECT_TRUE(view->state().inspectorOpen);
    EXPECT_TRUE(pumpUntil([&] { return view->state().inspectorPath == next || !running(); }, 20000));
    EXPECT_EQ(view->state().inspectorPath, next);
    ASSERT_TRUE(finished());
}

// A write that never reached the disk (refused over an existing file, or
// declined on its card) lists no change in the right pane, and the reply
// tells the user what happened in the user's words.
TEST_F(InspectorTurnTest, ARefusedOrDeclinedWriteListsNoChange)
{
    // told is a piece of the final reply in the user's language; file names the target inside the
    // project, and decline says whether the test must press the card's button.
    struct Row {
        const char* name;
        Access access;
        const char* file;
        bool decline;
        int answers;  // the model's later replies the turn asks for
        const char* told;
    };
    // README.md was committed by SetUp, so the write meets an existing file. On a declined card
    // the turn ends without another request, hence no answers.
    const Row rows[] = {
        // The claim of success, then the same claim after the missing receipt is pointed out.
        {"refused_over_an_existing_file", Access::scoped, "README.md", false, 2, "未覆盖原文件。"},
        {"declined_on_its_card", Access::ask, "new.txt", true, 0, "你已拒绝「"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A chat of its own for each row, so the search for the run and the last message below
        // can't pick up the row before.
        ConversationActions::of(*workspace).newChat();
        ASSERT_TRUE(workspace->selected());
        const QUuid id = *workspace->selected();
        workspace->modifyHistory([&](History& history) {
            history.conversation(id)->projectFolder = StoredUrl::fromLocalPath(folder, true);
        });
        workspace->setAccess(row.access);
        const QString path = folder + u'/' + QString::fromUtf8(row.file);
        const bool existed = QFile::exists(path);
        server.enqueue(write(path, QStringLiteral("新的一行\n"), 3, 50));
        for (int i = 0; i < row.answers; ++i)
            server.enqueue(answer(QStringLiteral("已经写好了。")));
        send(QStringLiteral("把这一行写进文件"));
        bool declined = false;
        ASSERT_TRUE(pumpUntil([&] {
            // The approval may be there before its card is built, so the poll tries again until
            // the card exists, and declined keeps it to one click.
            if (row.decline && !declined && workspace->sessions().shown().approval()) {
                auto* column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
                RunProgressBlock* block = column && column->transcript() ? column->transcript()->runCard() : nullptr;
                if (block && block->approvalCard()) {
                    block->declineButton()->click();
                    declined = true;
                }
            }
            return !running() && workspace->sessions().router().isEmpty();
        }, 30000));
        QString toolResults;
        for (const RecordedRequest& request : server.requests())
            for (const QJsonValue& m : request.json().value("messages").toArray())
                if (m.toObject().value("role").toString() == QStringLiteral("tool"))
                    toolResults += m.toObject().value("content").toString() + u'|';
        EXPECT_EQ(declined, row.decline) << toolResults.toStdString();
        // Nothing left over means the turn asked for as many replies as the row allows; a turn
        // that ended early would leave one for the next row.
        EXPECT_EQ(server.pendingResponses(), 0);
        EXPECT_EQ(QFile::exists(path), existed);
        if (existed) {
            QFile kept(path);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray("# site\n"));
        }
        view->refreshNow();
        uitest::settle();

        const ::Run* run = nullptr;
        for (const ::Run& stored : workspace->history().runs)
            if (stored.conversation == id) {
                run = &stored;
                break;
            }
        ASSERT_TRUE(run);
        EXPECT_TRUE(workspace->sessions().inspectorItems(*run).isEmpty());
        // With nothing to show, the pane may rightly be closed, so the tabs are checked only if
        // there is a workbench.
        if (InspectorWorkbench* shown = workbench())
            EXPECT_FALSE(shown->reviewPane()->tabKeys().contains(path));
        const Message& last = workspace->history().conversation(id)->messages.last();
        EXPECT_FALSE(last.fromUser);
        EXPECT_TRUE(last.text.toString().contains(QString::fromUtf8(row.told))) << last.text.toString().toStdString();
        // replace_existing is a word from the tool's side, meant for the model; the reply to the
        // user must not contain it.
        EXPECT_FALSE(last.text.toString().contains(QStringLiteral("replace_existing"))) << last.text.toString().toStdString();
        grab(QString::fromUtf8(row.name));
    }
}

// A write or an edit that waits on its card has written nothing: the
// workbench says it waits for the approval instead of "正在实时编写…", and
// the chat's live rows say so too instead of "正在编写代码".
TEST_F(InspectorTurnTest, AWriteWaitingOnItsCardIsNotSaidToBeBeingWritten)
{
    workspace->setAccess(Access::ask);
    const QString path = folder + QStringLiteral("/notes.txt");
    const QString before = QStringLiteral("旧的一行\n");
    struct Row {
        const char* name;
        FakeResponse call;
        QString fileAfterDecline;  // empty: no file
    };
    const Row rows[] = {
        {"write", write(path, QStringLiteral("第一行\n第二行\n"), 3, 30), QString()},
        {"edit",
         fileCall(QStringLiteral("edit_text_file"),
                  {{"path", path}, {"old_text", QStringLiteral("旧的一行")}, {"new_text", QStringLiteral("新的一行")}}, 3,
                  30),
         before},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows use the same path, so leftovers are removed; the edit row then writes the file
        // its old_text is found in.
        QFile::remove(path);
        if (!row.fileAfterDecline.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.fileAfterDecline.toUtf8());
        }
        server.enqueue(row.call);
        send(QStringLiteral("改一下 notes.txt"));
        // The wait stops at the open card and nothing answers it yet, so the checks below see the
        // turn held before the write.
        ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().shown().approval().has_value(); }, 30000));
        // The pane may not have opened on this run yet; then the run of this chat that is running
        // or awaiting approval is taken from the history.
        const ::Run* run = view->inspectorRun();
        for (const ::Run& stored : workspace->history().runs)
            if (!run && stored.conversation == chat
                && (stored.status == runstatus::running || stored.status == runstatus::awaitingApproval))
                run = &stored;
        ASSERT_TRUE(run);
        const QList<InspectorFileItem> items = workspace->sessions().inspectorItems(*run);
        ASSERT_EQ(items.size(), 1);
        // The item counts as live although nothing has been written, so this flag alone can't
        // decide between the two labels checked below.
        EXPECT_TRUE(items.first().isLiveStreaming);
        if (!document())
            view->openInspector(items.first().preview, run->id);
        ASSERT_TRUE(pumpUntil([&] { return document() != nullptr; }, 10000)) << describePane().toStdString();
        uitest::settle();
        QStringList said;
        // isVisibleTo asks whether the label would show within the document, so hidden labels of
        // other states are left out, whether or not the window itself is on screen.
        for (QLabel* label : document()->findChildren<QLabel*>())
            if (label->isVisibleTo(document()) && !label->text().isEmpty())
                said.append(label->text());
        EXPECT_TRUE(said.contains(QStringLiteral("等待批准，尚未写入"))) << said.join(u'|').toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("正在实时编写…"))) << said.join(u'|').toStdString();

        auto* column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
        RunProgressBlock* block = column && column->transcript() ? column->transcript()->runCard() : nullptr;
        ASSERT_TRUE(block && block->approvalCard() && block->card());
        QStringList chatSaid;
        for (QLabel* label : block->card()->findChildren<QLabel*>())
            if (label->isVisibleTo(block->card()) && !label->text().isEmpty())
                chatSaid.append(label->text());
        EXPECT_TRUE(chatSaid.contains(QStringLiteral("等待批准，尚未写入"))) << chatSaid.join(u'|').toStdString();
        // Parts of the phrases are enough, so longer wordings that hold them fail too: 正在编写代码
        // contains 正在编写.
        for (const QString& text : std::as_const(chatSaid))
            EXPECT_FALSE(text.contains(QStringLiteral("正在编写")) || text.contains(QStringLiteral("正在修改")))
                << text.toStdString();
        grab(QStringLiteral("waiting-on-its-card-") + QLatin1String(row.name));

        // No further answer is queued, as declining ends the turn without asking the model again.
        block->declineButton()->click();
        ASSERT_TRUE(pumpUntil([&] { return !running() && workspace->sessions().router().isEmpty(); }, 30000));
        if (row.fileAfterDecline.isEmpty()) {
            EXPECT_FALSE(QFile::exists(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(file.readAll()), row.fileAfterDecline);
        }
    }
}

// The page of an earlier turn stays as it is, state and all, while a later
// turn of the conversation streams its reply; a turn that writes the file
// again shows the new page from its start.
TEST_F(InspectorTurnTest, ThePreviewKeepsItsPageWhileALaterTurnStreamsAndLoadsAgainForANewFile)
{
    const QString page = folder + QStringLiteral("/index.html");
    const QString first = QStringLiteral("<!doctype html><html><body><h1 id=\"v\">第一版</h1></body></html>\n");
    server.enqueue(write(page, first, 4, 100));
    server.enqueue(answer(QStringLiteral("页面写好了。")));
    send(QStringLiteral("写一个页面"));
    ASSERT_TRUE(finished());
    view->refreshNow();
    uitest::settle();
    ASSERT_TRUE(workbench() && document()) << describePane().toStdString();
    QAbstractButton* pageTab = workbench()->reviewPane()->tab(page);
    ASSERT_TRUE(pageTab);
    pageTab->click();
    uitest::settle();
    view->refreshNow();
    uitest::settle();
    ASSERT_TRUE(document() && document()->inPreviewMode());
    // A QPointer turns null when the widget is destroyed, so a preview that was made again is
    // noticed instead of leaving a dangling pointer.
    QPointer<InspectorWebPreview> preview = qobject_cast<InspectorWebPreview*>(document()->webPreview());
    ASSERT_TRUE(preview);
    const auto heading = [&](InspectorWebPreview* shown) {
        return run(shown, QStringLiteral("String(document.getElementById('v') && document.getElementById('v').textContent)"))
            .toString();
    };
    ASSERT_TRUE(pumpUntil([&] { return heading(preview) == QStringLiteral("第一版"); }, 10000));
    // The page's own state: what a user's clicks in it would leave.
    ASSERT_EQ(run(preview, QStringLiteral("window.kept = 41; window.kept")).toInt(), 41);
    const int loads = preview->loads();

    // A later turn streams a reply in pieces; the page is the same page throughout.
    server.enqueue(pacedAnswer({QStringLiteral("第一句，"), QStringLiteral("第二句，"), QStringLiteral("第三句，"),
                                QStringLiteral("第四句，"), QStringLiteral("第五句。")},
                               200));
    send(QStringLiteral("再说说这个页面"));
    // Counts polls, not sentences: the wait ends after four refreshes of the view with the third
    // sentence already in the stream, while later pieces are still due 200 ms apart.
    int streamed = 0;
    ASSERT_TRUE(pumpUntil([&] {
        view->refreshNow();
        if (workspace->sessions().streamFrame().streamingText.contains(QStringLiteral("第三句")))
            ++streamed;
        return streamed > 3 || !running();
    }, 20000));
    // The checks below mean something only during the stream; a turn that ended first would test
    // the settled view instead.
    EXPECT_TRUE(running()) << "the reply ended before the check";
    ASSERT_TRUE(preview) << "the preview was made again";
    // Three signs of a rebuilt page are ruled out in turn: another widget, another load in the
    // same widget, and lost script state.
    EXPECT_EQ(document() ? document()->webPreview() : nullptr, preview.data());
    EXPECT_EQ(preview->loads(), loads);
    EXPECT_EQ(run(preview, QStringLiteral("String(window.kept)")).toString(), QStringLiteral("41"));
    grab(QStringLiteral("preview-while-streaming"));
    ASSERT_TRUE(finished());
    view->refreshNow();
    uitest::settle();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->loads(), loads);
    EXPECT_EQ(run(preview, QStringLiteral("String(window.kept)")).toString(), QStringLiteral("41"));

    // A turn that writes the file again: its page is the new one, its state fresh.
    server.enqueue(fileCall(QStringLiteral("edit_text_file"),
                            {{"path", page}, {"old_text", QStringLiteral("第一版")}, {"new_text", QStringLiteral("第二版")}},
                            3, 100));
    server.enqueue(answer(QStringLiteral("改好了。")));
    send(QStringLiteral("把标题改成第二版"));
    ASSERT_TRUE(finished());
    view->refreshNow();
    uitest::settle();
    ASSERT_TRUE(workbench() && document()) << describePane().toStdString();
    // The turn may leave the pane on the code of the edited file; a click on the tab is then
    // needed to show the page.
    if (!document()->inPreviewMode()) {
        QAbstractButton* tab = workbench()->reviewPane()->tab(page);
        ASSERT_TRUE(tab);
        tab->click();
        uitest::settle();
        view->refreshNow();
        uitest::settle();
    }
    auto* rewritten = qobject_cast<InspectorWebPreview*>(document()->webPreview());
    ASSERT_TRUE(rewritten);
    ASSERT_TRUE(pumpUntil([&] { return heading(rewritten) == QStringLiteral("第二版"); }, 10000));
    // A page loaded anew has a fresh global object, so kept is undefined; 41 here would mean the
    // new text was put into the old page.
    EXPECT_EQ(run(rewritten, QStringLiteral("String(window.kept)")).toString(), QStringLiteral("undefined"));
    grab(QStringLiteral("preview-new-file"));
}

}  // namespace
