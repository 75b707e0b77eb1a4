// A card-less run in the scoped mode changes, removes and makes files, in the
// window with real bubblewrap: the card under the reply lists each with its
// lines, its link opens them in the right pane's review, and the project's
// test action asked for in the chat (no model) or run by the turn's own check
// is listed the same way.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "agent/AgentRuntime.h"
#include "confined/ConfinedCommand.h"
#include "confined/ConfinedLayer.h"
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
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/inspector/InspectorWorkbench.h"
#include "ui/inspector/WorkbenchModeBar.h"
#include "ui/inspector/WorkbenchReviewPane.h"
#include "ui/kit/ApplyNoteBlock.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/ThinkingStepRow.h"
#include "ui/live/TurnChangedFilesCard.h"
#include "ui/studio/StudioVerificationPane.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/RightPane.h"
#include "ui/window/WorkbenchHost.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTimer>
#include <gtest/gtest.h>


namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

FakeResponse events(const QList<QJsonObject>& deltas, const char* reason)
{
    QList<QByteArray> lines;
    for (const QJsonObject& delta : deltas)
        lines.append(compact(QJsonObject{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}}));
    lines.append(compact(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject()}, {"finish_reason", reason}}}}}));
    return FakeResponse::eventStream(FakeResponse::sseEvents(lines));
}

FakeResponse answer(const QString& text)
{
    return events({{{"content", text}}}, "stop");
}

FakeResponse runCommand(const QString& command, const QString& cwd, int timeoutSeconds = 0)
{
    QJsonObject arguments{{"command", command}, {"cwd", cwd}};
    if (timeoutSeconds > 0)
        arguments.insert("timeout_seconds", timeoutSeconds);
    const QJsonObject function{{"name", "run_command"}, {"arguments", QString::fromUtf8(compact(arguments))}};
    return events({{{"tool_calls", QJsonArray{QJsonObject{{"index", 0}, {"id", "call_1"}, {"type", "function"}, {"function", function}}}}}},
                  "tool_calls");
}

// The model's write_text_file of notes.txt in folder, after which the turn runs its own check.
FakeResponse writeNotes(const QString& folder)
{
    const QJsonObject function{{"name", "write_text_file"},
                               {"arguments", QString::fromUtf8(compact({{"path", folder + QStringLiteral("/notes.txt")},
                                                                        {"content", QStringLiteral("a\nb\n")}}))}};
    return events({{{"tool_calls", QJsonArray{QJsonObject{{"index", 0}, {"id", "call_1"}, {"type", "function"}, {"function", function}}}}}},
                  "tool_calls");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The file name at the top of a live run's first layer, or empty.
QString inLayers(const QString& name)
{
    const QDir place(ConfinedLayer::place());
    for (const QString& run : place.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = place.filePath(run) + QStringLiteral("/0/upper/") + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// The counts of a row as it reads them.
QString counts(int added, int removed)
{
    return QStringLiteral("+%1 \u2212%2").arg(added).arg(removed);
}

// A row of the card as it reads: the name, its folder, the tag and the counts' text.
struct Row {
    QString name;
    QString folder;
    QString tag;
    QString counts;
};

class RunWritesReviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        TamselApp::applyAppFont();
        folder = QDir(home.home.path()).canonicalPath() + QStringLiteral("/proj");
        ASSERT_TRUE(QDir().mkpath(folder));
        workspace = std::make_unique<Workspace>(home.environment(&keychain));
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
        const QUuid chat = *workspace->selected();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
            history.directory = StoredUrl::fromLocalPath(folder, true);
        });
        workspace->setAccess(Access::scoped);

        interface = std::make_unique<InterfaceSettings>(home.home.defaults());
        window = std::make_unique<QMainWindow>();
        WindowServices services = stack->services();
        services.workbench = &workbenchhost::make;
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
        if (view) {
            pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
            async::runBlocking(stack->stack().runtime().backgroundCommands().stopAll(std::nullopt));
        }
        window.reset();
        library.reset();
        uitest::settle();
    }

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
        ASSERT_TRUE(pumpUntil([&] { return running(); }, 10000)) << workspace->notice().value_or(QString()).toStdString();
    }
    bool running() const { return workspace->sessions().shown().isCurrentChatRunning(); }
    // The turn ends with no card: the run is card-less.
    bool finished()
    {
        bool carded = false;
        QString asked;
        const bool ended = pumpUntil([&] {
            if (const auto approval = workspace->sessions().shown().approval(); approval && !carded)
                asked = approval->action + u' ' + approval->target;
            carded = carded || workspace->sessions().shown().approval().has_value();
            return carded || (!running() && workspace->sessions().router().isEmpty());
        }, 60000);
        EXPECT_FALSE(carded) << "the card-less run asked: " << asked.toStdString();
        view->refreshNow();
        uitest::settle();
        return ended && !carded;
    }
    // The rows of the last reply's changed-files card.
    QList<Row> cardRows(TurnChangedFilesCard** found = nullptr) const
    {
        const QList<TurnChangedFilesCard*> cards = view->findChildren<TurnChangedFilesCard*>(QStringLiteral("TurnChangedFilesCard"));
        QList<Row> rows;
        if (cards.isEmpty())
            return rows;
        TurnChangedFilesCard* card = cards.last();
        if (found)
            *found = card;
        for (QPushButton* button : card->rows()) {
            Row row;
            const QList<QLabel*> labels = button->findChildren<QLabel*>();
            for (QLabel* label : labels) {
                if (label->objectName() == u"ChangedFileName")
                    row.name = label->text();
                else if (label->objectName() == u"ChangedFileFolder")
                    row.folder = label->text();
                else if (label->text() == u"新建" || label->text() == u"已修改")
                    row.tag = label->text();
                else if (label->text().contains(u'+'))
                    row.counts = QTextDocumentFragment::fromHtml(label->text()).toPlainText().simplified();
            }
            rows.append(row);
        }
        return rows;
    }
    static QStringList names(const QList<Row>& rows)
    {
        QStringList out;
        for (const Row& row : rows)
            out.append(row.folder.isEmpty() ? row.name : row.folder + u'/' + row.name);
        out.sort();
        return out;
    }
    // The interpreter's cache the test run leaves is listed too; these tests look at the rest.
    static QStringList withoutCache(QStringList paths)
    {
        paths.removeIf([](const QString& path) { return path.startsWith(QStringLiteral("__pycache__/")); });
        return paths;
    }
    InspectorWorkbench* workbench() const
    {
        auto* pane = view->findChild<RightPane*>(QStringLiteral("RightPane"));
        return pane && pane->isVisible() ? qobject_cast<InspectorWorkbench*>(pane->content()) : nullptr;
    }
    void grab(const QString& name)
    {
        uitest::settle();
        const QString path = uitest::grabFolder() + QStringLiteral("/run-writes-") + name + QStringLiteral(".png");
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }

    // Who starts the run: the model's run_command, the project's test action asked for in the chat, or the
    // turn's own check after the model's file write.
    enum class Through { model, chatAction, turnCheck };
    void runKeepingTheUsersEdit(int sleepSeconds, int timeoutSeconds, bool stop = false, Through through = Through::model);
    void expectToldWhereTheUserLooks(const QString& shot, bool inTranscript = true, bool stopped = false);

    FakeModelServer server;
    uitest::WorkspaceHome home;
    InMemoryKeychain keychain;
    QString folder;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<uitest::TestTurnStack> stack;
    std::unique_ptr<InterfaceSettings> interface;
    std::unique_ptr<LibrarySpaceStore> library;
    std::unique_ptr<QMainWindow> window;
    DesktopView* view = nullptr;
};

TEST_F(RunWritesReviewTest, TheRunsWritesAreListedUnderTheReplyAndReviewedInThePane)
{
    writeAll(folder + QStringLiteral("/a.txt"), "one\ntwo\n");
    writeAll(folder + QStringLiteral("/c.txt"), "gone 1\ngone 2\n");
    writeAll(folder + QStringLiteral("/test_run.py"),
             "import os, unittest\n\nclass T(unittest.TestCase):\n    def test_run(self):\n"
             "        open('a.txt', 'w').write('one\\nTWO\\nthree\\n')\n"
             "        os.remove('c.txt')\n"
             "        os.makedirs('gen')\n"
             "        open('gen/b.txt', 'w').write('b1\\nb2\\n')\n");
    server.enqueue(runCommand(QStringLiteral("python3 -m unittest"), folder));
    server.enqueue(answer(QStringLiteral("测试已运行。")));
    send(QStringLiteral("运行一下测试"));
    ASSERT_TRUE(finished());
    ASSERT_EQ(QFile(folder + QStringLiteral("/gen/b.txt")).size(), 6);
    // The run's own writes leave its test standing: no check runs again and no repair is asked for.
    EXPECT_EQ(server.requests().size(), 2);

    TurnChangedFilesCard* card = nullptr;
    const QList<Row> rows = cardRows(&card);
    ASSERT_TRUE(card) << "no changed-files card under the reply";
    EXPECT_EQ(withoutCache(names(rows)), (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("gen/b.txt")}));
    struct Expected {
        const char* name;
        const char* tag;
        int added;
        int removed;
    };
    for (const Expected& expected : {Expected{"a.txt", "已修改", 2, 1}, Expected{"c.txt", "已修改", 0, 2}, Expected{"b.txt", "新建", 2, 0}}) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == QLatin1String(expected.name); });
        ASSERT_NE(row, rows.end()) << expected.name;
        EXPECT_EQ(row->tag, QString::fromUtf8(expected.tag)) << expected.name;
        EXPECT_EQ(row->counts, counts(expected.added, expected.removed)) << expected.name << ": " << row->counts.toStdString();
    }
    ASSERT_TRUE(card->badge());
    EXPECT_EQ(card->badge()->text(), QStringLiteral("1 项测试通过")) << card->badge()->text().toStdString();
    // Nor does the run's summary or the pane ask for a new check.
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible())
            EXPECT_FALSE(label->text().contains(QStringLiteral("待重新验证"))) << label->text().toStdString();
    }
    grab(QStringLiteral("card"));

    // The card's link opens the pane's review on the run's files.
    card->openLink()->click();
    uitest::settle();
    view->refreshNow();
    ASSERT_TRUE(pumpUntil([&] { return workbench() != nullptr; }, 5000));
    QStringList tabs;
    for (const QString& tab : workbench()->reviewPane()->tabKeys())
        tabs.append(tab.startsWith(folder + u'/') ? tab.mid(folder.size() + 1) : tab);
    tabs = withoutCache(tabs);
    tabs.sort();
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("gen/b.txt")}));
    grab(QStringLiteral("review"));
}

TEST_F(RunWritesReviewTest, TheProjectsTestActionAskedInTheChatIsListedToo)
{
    writeAll(folder + QStringLiteral("/notes.txt"), "n1\n");
    writeAll(folder + QStringLiteral("/test_notes.py"),
             "import unittest\n\nclass T(unittest.TestCase):\n    def test_notes(self):\n"
             "        open('notes.txt', 'a').write('n2\\nn3\\n')\n"
             "        open('report.txt', 'w').write('ok\\n')\n");
    send(QStringLiteral("运行项目测试"));
    ASSERT_TRUE(finished());
    ASSERT_EQ(QFile(folder + QStringLiteral("/report.txt")).size(), 3);
    EXPECT_TRUE(server.requests().isEmpty()) << "the chat's own action asked the model";
    const QList<Row> rows = cardRows();
    EXPECT_EQ(withoutCache(names(rows)), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("report.txt")}));
    const auto notes = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.name == u"notes.txt"; });
    ASSERT_NE(notes, rows.end());
    EXPECT_EQ(notes->counts, counts(2, 0)) << notes->counts.toStdString();
    grab(QStringLiteral("action"));
}

// The turn's own check after a file tool's write runs the project's tests card-less: what they wrote is listed too.
TEST_F(RunWritesReviewTest, TheTurnsOwnCheckIsListedToo)
{
    writeAll(folder + QStringLiteral("/test_notes.py"),
             "import unittest\n\nclass T(unittest.TestCase):\n    def test_notes(self):\n"
             "        open('checked.txt', 'w').write(open('notes.txt').read().upper())\n");
    server.enqueue(writeNotes(folder));
    server.enqueue(answer(QStringLiteral("写好了。")));
    send(QStringLiteral("写一份笔记"));
    ASSERT_TRUE(finished());
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(folder + QStringLiteral("/checked.txt")); }, 20000)) << "the check did not run";
    ASSERT_TRUE(pumpUntil([&] { return withoutCache(names(cardRows())).contains(QStringLiteral("checked.txt")); }, 20000))
        << withoutCache(names(cardRows())).join(u' ').toStdString();
    const QList<Row> rows = cardRows();
    EXPECT_EQ(withoutCache(names(rows)), (QStringList{QStringLiteral("checked.txt"), QStringLiteral("notes.txt")}));
    const auto checked = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.name == u"checked.txt"; });
    ASSERT_NE(checked, rows.end());
    EXPECT_EQ(checked->tag, QStringLiteral("新建"));
    EXPECT_EQ(checked->counts, counts(2, 0)) << checked->counts.toStdString();
    grab(QStringLiteral("check"));
}

// The run writes a file the user edits meanwhile, a sensitive name and a
// link out of the folder, then sleeps sleepSeconds; the user saves a.txt
// while it goes on, and stops the turn then when stop is set. The model is
// given a run_command with timeoutSeconds (the tool's default when 0), or the
// chat asks for the project's test action.
void RunWritesReviewTest::runKeepingTheUsersEdit(int sleepSeconds, int timeoutSeconds, bool stop, Through through)
{
    writeAll(folder + QStringLiteral("/a.txt"), "one\n");
    writeAll(folder + QStringLiteral("/test_run.py"),
             QStringLiteral("import os, time, unittest\n\nclass T(unittest.TestCase):\n    def test_run(self):\n"
                            "        open('a.txt', 'w').write('run a\\n')\n"
                            "        open('b.txt', 'w').write('run b\\n')\n"
                            "        open('.env', 'w').write('TOKEN=1\\n')\n"
                            "        os.symlink('/etc/passwd', 'passwd-link')\n"
                            "        open('ready', 'w').write('x')\n"
                            "        time.sleep(%1)\n")
                 .arg(sleepSeconds)
                 .toUtf8());
    bool edited = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (edited || inLayers(QStringLiteral("ready")).isEmpty())
            return;
        edited = true;
        writeAll(folder + QStringLiteral("/a.txt"), "one\nthe user's line\n");
        // The user stops the turn by the composer's button while the command goes on.
        if (stop) {
            auto* button = view->findChild<QAbstractButton*>(QStringLiteral("PauseButton"));
            ASSERT_TRUE(button && button->isVisible());
            button->click();
        }
    });
    poll.start();
    if (through == Through::chatAction) {
        send(QStringLiteral("运行项目测试"));
    } else if (through == Through::turnCheck) {
        server.enqueue(writeNotes(folder));
        server.enqueue(answer(QStringLiteral("写好了。")));
        send(QStringLiteral("写一份笔记"));
    } else {
        server.enqueue(runCommand(QStringLiteral("python3 -m unittest"), folder, timeoutSeconds));
        if (!stop)
            server.enqueue(answer(QStringLiteral("测试已运行。")));
        send(QStringLiteral("运行一下测试"));
    }
    ASSERT_TRUE(finished());
    poll.stop();
    ASSERT_TRUE(edited);
    ASSERT_EQ(QFile(folder + QStringLiteral("/b.txt")).size(), 6);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.env")));
}

// What the model was told of the run's apply, the user reads under the
// command's step, on the changed-files card and in the right pane's
// verification, with a way to open the run's versions, and the stored step
// keeps it for the next start; without inTranscript in the pane and the
// stored step alone. A stopped run reads as stopped there too, not as done
// nor as still running. Screens are grabbed as shot-<view>.
void RunWritesReviewTest::expectToldWhereTheUserLooks(const QString& shot, bool inTranscript, bool stopped)
{
    QStringList opened;
    const std::function<void(const QString&)> savedOpener = ApplyNoteBlock::opener();
    ApplyNoteBlock::opener() = [&opened](const QString& path) { opened.append(path); };
    const std::shared_ptr<void> restore(nullptr, [&](void*) { ApplyNoteBlock::opener() = savedOpener; });
    const auto expectTold = [&](const QString& where, const ApplyNoteBlock* block) {
        ASSERT_TRUE(block) << where.toStdString();
        EXPECT_TRUE(block->isVisibleTo(window.get())) << where.toStdString();
        const QString text = block->note()->text();
        for (const QString& told : {QStringLiteral("a.txt（运行期间用户已修改，保留用户的版本）"), QStringLiteral(".env（敏感名称，需经用户批准）"),
                                    QStringLiteral("passwd-link（链接指向工作目录之外）"),
                                    QStringLiteral("运行的版本保存在 ") + ConfinedLayer::keptPlace() + u'/'})
            EXPECT_TRUE(text.contains(told)) << where.toStdString() << ": " << text.toStdString();
        ASSERT_TRUE(block->openButton()) << where.toStdString();
        opened.clear();
        block->openButton()->click();
        ASSERT_EQ(opened.size(), 1) << where.toStdString();
        EXPECT_TRUE(opened.first().startsWith(ConfinedLayer::keptPlace() + u'/')) << opened.first().toStdString();
        EXPECT_EQ(QFile(opened.first() + QStringLiteral("/a.txt")).size(), 6) << "the run's version is where the button leads";
    };

    // The turn's changed-files card.
    TurnChangedFilesCard* card = nullptr;
    QString shown;
    if (inTranscript) {
        cardRows(&card);
        ASSERT_TRUE(card);
        ASSERT_EQ(card->applyNotes().size(), 1);
        expectTold(QStringLiteral("card"), card->applyNotes().first());
        shown = card->applyNotes().first()->note()->text();
        grab(shot + QStringLiteral("-card"));

        // The command's step in the transcript.
        auto* trace = view->findChildren<CompletedThinkingTrace*>().value(0);
        ASSERT_TRUE(trace);
        trace->setExpanded(true);
        uitest::settle();
        const QList<ApplyNoteBlock*> inTrace = trace->findChildren<ApplyNoteBlock*>();
        ASSERT_EQ(inTrace.size(), 1);
        expectTold(QStringLiteral("step"), inTrace.first());
        const ThinkingStepRow* step = nullptr;
        for (const ThinkingStepRow* row : trace->findChildren<ThinkingStepRow*>())
            if (row->operation().isShell.value_or(false))
                step = row;
        ASSERT_TRUE(step) << "no command step in the transcript";
        QStringList marks;
        for (const QLabel* label : step->findChildren<QLabel*>())
            if (label->isVisibleTo(window.get()))
                marks.append(label->text());
        const bool interrupted = marks.contains(QStringLiteral("‖")) && marks.contains(QStringLiteral("已中断"));
        EXPECT_EQ(interrupted, stopped) << marks.join(u'|').toStdString();
        if (stopped)
            EXPECT_FALSE(marks.contains(QStringLiteral("✓"))) << marks.join(u'|').toStdString();
        grab(shot + QStringLiteral("-step"));
    }

    // The right pane's verification.
    // Opened from the card's link, or shown already beside a transcript without the run's steps.
    if (card)
        card->openLink()->click();
    uitest::settle();
    view->refreshNow();
    ASSERT_TRUE(pumpUntil([&] { return workbench() != nullptr; }, 5000));
    QAbstractButton* tile = workbench()->modeBar()->tile(StudioMode::verification);
    ASSERT_TRUE(tile);
    tile->click();
    uitest::settle();
    ApplyNoteBlock* inPane = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
        StudioVerificationPane* pane = workbench()->verificationPane();
        inPane = pane ? pane->findChild<ApplyNoteBlock*>() : nullptr;
        return inPane && inPane->isVisibleTo(window.get());
    }, 5000));
    expectTold(QStringLiteral("right pane"), inPane);
    if (!inPane)
        return;
    const QLabel* summary = workbench()->verificationPane()->findChild<QLabel*>(QStringLiteral("StudioVerificationSummary"));
    ASSERT_TRUE(summary);
    if (stopped)
        EXPECT_EQ(summary->text(), QStringLiteral("执行已停止")) << summary->text().toStdString();
    else
        EXPECT_NE(summary->text(), QStringLiteral("执行已停止")) << summary->text().toStdString();
    EXPECT_FALSE(summary->text().startsWith(QStringLiteral("正在"))) << summary->text().toStdString();
    if (shown.isEmpty())
        shown = inPane->note()->text();
    grab(shot + QStringLiteral("-right-pane"));

    // Stored with the step: the next start has it.
    workspace->flushNow();
    Workspace after(home.environment(&keychain));
    async::runBlocking(after.load());
    std::optional<ChatOperation> command;
    for (const ::Run& run : after.history().runs)
        for (const ChatOperation& step : run.operations.value_or(QList<ChatOperation>{}))
            if (step.isShell.value_or(false))
                command = step;
    ASSERT_TRUE(command);
    EXPECT_EQ(command->applyNote(), shown);
    EXPECT_EQ(command->state == ChatOperation::State::interrupted, stopped);
    EXPECT_TRUE(command->keptVersions().value_or(QString()).startsWith(ConfinedLayer::keptPlace() + u'/'));
}

TEST_F(RunWritesReviewTest, WhatWasKeptOrLeftOutIsShownWhereTheUserLooks)
{
    runKeepingTheUsersEdit(2, 0);
    if (HasFatalFailure())
        return;
    expectToldWhereTheUserLooks(QStringLiteral("apply-note"));
}

// A run that times out is applied as well: what its apply did is told the same way, beside the time-out.
TEST_F(RunWritesReviewTest, WhatWasKeptOrLeftOutIsShownWhenTheRunTimesOut)
{
    runKeepingTheUsersEdit(60, 5);
    if (HasFatalFailure())
        return;
    ASSERT_GE(server.requests().size(), 2);
    EXPECT_TRUE(QString::fromUtf8(server.requests().last().body).contains(QStringLiteral("命令执行超时。")));
    expectToldWhereTheUserLooks(QStringLiteral("apply-note-timed-out"));
}

// A run the user stops is applied as well: what its apply did is told the
// same way, and wherever the next turn tells the model of the stopped call,
// the note goes with it.
TEST_F(RunWritesReviewTest, WhatWasKeptOrLeftOutIsShownWhenTheUserStopsTheRun)
{
    runKeepingTheUsersEdit(60, 0, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(workspace->history().runs.value(0).status, runstatus::stopped);
    expectToldWhereTheUserLooks(QStringLiteral("apply-note-stopped"), true, true);
    if (HasFatalFailure())
        return;
    const QString note = view->findChildren<TurnChangedFilesCard*>(QStringLiteral("TurnChangedFilesCard")).last()->applyNotes().first()->note()->text();

    server.enqueue(answer(QStringLiteral("好的。")));
    send(QStringLiteral("继续"));
    ASSERT_TRUE(finished());
    ASSERT_EQ(server.requests().size(), 2);
    const QJsonArray messages = QJsonDocument::fromJson(server.requests().last().body).object().value("messages").toArray();
    QStringList told;
    for (const QJsonValue& value : messages) {
        const QJsonObject message = value.toObject();
        if (message.value("role").toString() == u"system")
            continue;
        const QString content = message.value("content").toString();
        told.append(message.value("role").toString() + u':' + content);
        if (message.value("tool_call_id").toString() == u"call_1" || content.contains(QStringLiteral("隔离运行")))
            EXPECT_TRUE(content.contains(note)) << content.toStdString();
    }
    // The user's request, the stop's reply and the new request: the call itself is not sent again.
    EXPECT_EQ(told, (QStringList{QStringLiteral("user:运行一下测试"), QStringLiteral("assistant:任务已停止。"), QStringLiteral("user:继续")}));
}


// The project's test action asked for in the chat runs card-less too: what its apply did is told the same way,
// when it ends and when the user stops it. Stopped, it leaves no reply, as a stop of a turn without a model
// does, and so no steps in the transcript: the right pane and the stored step tell it.
// How the run ends: by itself, or stopped by the user.
struct EndRow {
    const char* name;
    bool stop;
};

void PrintTo(const EndRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChatActionApplyNote : public RunWritesReviewTest, public ::testing::WithParamInterface<EndRow> {};

TEST_P(ChatActionApplyNote, WhatTheChatsTestActionKeptOrLeftOutIsShownWhereTheUserLooks)
{
    runKeepingTheUsersEdit(GetParam().stop ? 60 : 2, 0, GetParam().stop, Through::chatAction);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(server.requests().isEmpty());
    expectToldWhereTheUserLooks(QStringLiteral("apply-note-chat-action-") + QLatin1String(GetParam().name), !GetParam().stop,
                                GetParam().stop);
}

INSTANTIATE_TEST_SUITE_P(Ends, ChatActionApplyNote,
                         ::testing::Values(EndRow{"done", false}, EndRow{"stopped", true}),
                         [](const ::testing::TestParamInfo<EndRow>& info) { return std::string(info.param.name); });

// The turn's own check after a file tool's write tells what its run's apply did the same way, when it ends and
// when the user stops it.
class TurnCheckApplyNote : public RunWritesReviewTest, public ::testing::WithParamInterface<EndRow> {};

TEST_P(TurnCheckApplyNote, WhatTheTurnsOwnCheckKeptOrLeftOutIsShownWhereTheUserLooks)
{
    runKeepingTheUsersEdit(GetParam().stop ? 60 : 2, 0, GetParam().stop, Through::turnCheck);
    if (HasFatalFailure())
        return;
    expectToldWhereTheUserLooks(QStringLiteral("apply-note-turn-check-") + QLatin1String(GetParam().name), true,
                                GetParam().stop);
}

INSTANTIATE_TEST_SUITE_P(Ends, TurnCheckApplyNote,
                         ::testing::Values(EndRow{"done", false}, EndRow{"stopped", true}),
                         [](const ::testing::TestParamInfo<EndRow>& info) { return std::string(info.param.name); });

}  // namespace
