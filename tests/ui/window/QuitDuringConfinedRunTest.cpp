// Quitting the app by its menu while a card-less confined run of the model
// goes on, or while its changes are being written into the project: the
// line the run's record gets stands under the command's step, saved by the
// quit, and the restarted app shows it there, under the command that ran,
// and in the right pane's verification mode, where what the model said
// before the command does not stand.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "confined/ConfinedCommand.h"
#include "confined/ConfinedLayer.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/ConversationActions.h"
#include "store/HistoryDocument.h"
#include "store/WorkspaceSessions.h"
#include "support/ChatChunk.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "tools/LeftConfinedRuns.h"
#include "ui/app/TamselApp.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/inspector/InspectorWorkbench.h"
#include "ui/inspector/WorkbenchModeBar.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopView.h"
#include "ui/window/RightPane.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QMainWindow>
#include <QMenuBar>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// One case, read by both processes of the test: the child uses the body, the readiness check and
// the narration to stage the quit, the parent uses the narration and duringRun to know what must
// have been saved. The row itself is not handed over; the child finds it again by its name in the
// test filter. The readiness check is a plain function pointer, so its lambda can capture nothing.
struct QuitRow {
    const char* name;
    // The test method's lines that the model's test file runs.
    const char* body;
    // When the quit comes.
    bool (*ready)();
    // Whether the saved line is the one of a quit during the run (else of a quit during the writing).
    bool duringRun;
    // What the model says before its command, if anything: shown with the step, never in the verification report.
    const char* narration = "";
};

// Without this googletest would print the struct as raw bytes, pointers included, in place of the
// case's name.
void PrintTo(const QuitRow& row, std::ostream* out)
{
    *out << row.name;
}

// The file name at the top of a live run's first layer, or beside it (its journal), or empty.
QString inLayers(const QString& name)
{
    // Read afresh on each call, so it can be polled: while no run has a layer yet the listing is
    // empty and so is the result.
    const QDir place(ConfinedLayer::place());
    for (const QString& run : place.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // For "ready", which the test script writes in its working folder, the first path hits;
        // for "applied", the journal, it is the second, beside upper.
        for (const QString& path : {place.filePath(run) + QStringLiteral("/0/upper/") + name, place.filePath(run) + QStringLiteral("/0/") + name}) {
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

// Names no test file: unittest then discovers test*.py in the working folder, which finds the
// test_run.py the model writes first. The same text is later looked for in the saved step, the
// transcript and the verification report.
const QString kCommand = QStringLiteral("python3 -m unittest");
// Only the start of the line, so it is matched with startsWith, while the line of a quit during
// the run is compared whole.
const QString kWritingStopped = QStringLiteral("应用退出时隔离运行的改动正在写入工作目录，写入已停止：");

FakeResponse textReply(const QString& text)
{
    return FakeResponse::eventStream(FakeResponse::sseEvents(
        {testsupport::chunk({{QStringLiteral("content"), text}}), testsupport::chunk({}, QStringLiteral("stop"))}));
}

// Streams a tool call, with the model's words as a chunk of their own ahead of it in the same
// reply. With no narration that chunk is left out rather than sent empty.
FakeResponse toolReply(const QString& id, const QString& name, const QJsonObject& arguments, const QString& narration = {})
{
    const QJsonObject call{{QStringLiteral("index"), 0},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("type"), QStringLiteral("function")},
                           {QStringLiteral("function"),
                            QJsonObject{{QStringLiteral("name"), name},
                                        {QStringLiteral("arguments"), QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}}};
    QList<QByteArray> events;
    if (!narration.isEmpty())
        events.append(testsupport::chunk({{QStringLiteral("content"), narration}}));
    events.append(testsupport::chunk({{QStringLiteral("tool_calls"), QJsonArray{call}}}));
    events.append(testsupport::chunk({}, QStringLiteral("tool_calls")));
    return FakeResponse::eventStream(FakeResponse::sseEvents(events));
}

// A file that cannot be opened gives an empty history, which then fails at the search for the
// saved run.
History storedHistory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return History();
    return historydocument::decode(file.readAll());
}

// The options hold pointers to the home's defaults and to the keychain, so both must outlive the
// returned app. The start is run to its end first, so callers get an app that has already started
// on the history at the path.
std::unique_ptr<TamselApp> startedApp(TempHome& home, const QString& path, InMemoryKeychain& keychain)
{
    TamselApp::Options options;
    options.defaults = &home.defaults();
    options.historyOverride = path;
    options.checkUpdates = false;
    options.keychain = &keychain;
    auto app = std::make_unique<TamselApp>(options);
    async::runBlocking(app->start());
    return app;
}

// Derived from the history's path alone, as that path is what the parent hands to the child:
// /x/workspace.json gives /x/project in both processes.
QString folderOf(const QString& path)
{
    return QFileInfo(path).path() + QStringLiteral("/project");
}

// The app in a child process of its own, as the app's quit ends its process.
void quitDuringRun(const QuitRow& row, const QString& path)
{
    TamselApp::applyAppFont();
    const QString folder = folderOf(path);
    // The rows' bodies are indented by eight spaces to stand inside test_run, which is itself
    // indented by four within the class.
    const QString test = QStringLiteral("import os, time, unittest\n\nclass T(unittest.TestCase):\n    def test_run(self):\n") +
                         QString::fromUtf8(row.body);
    FakeModelServer server;
    // Three turns in order: write the test file, run it, then a closing text. The last is needed
    // only if the run gets past its command before the quit has ended the app.
    server.enqueue(toolReply(QStringLiteral("w1"), QStringLiteral("write_text_file"),
                             {{QStringLiteral("path"), folder + QStringLiteral("/test_run.py")}, {QStringLiteral("content"), test}}));
    server.enqueue(toolReply(QStringLiteral("r1"), QStringLiteral("run_command"),
                             {{QStringLiteral("command"), kCommand}, {QStringLiteral("cwd"), folder}},
                             QString::fromUtf8(row.narration)));
    server.enqueue(textReply(QStringLiteral("好了。")));
    TempHome home;
    InMemoryKeychain keychain;
    auto app = startedApp(home, path, keychain);
    Workspace& workspace = app->workspace();
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-test")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("test-model")});
    if (!workspace.selected())
        ConversationActions::of(workspace).newChat();
    ASSERT_TRUE(workspace.selected());
    const QUuid chat = *workspace.selected();
    // Both places are set, the conversation's own folder and the history's directory, the same
    // pair that choosing a folder from the composer's menu fills.
    workspace.modifyHistory([&](History& history) {
        history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
        history.directory = StoredUrl::fromLocalPath(folder, true);
    });
    // "帮我批准": the test runs confined, with no card.
    workspace.setAccess(Access::scoped);

    QMainWindow* window = app->window();
    window->activateWindow();
    // The composer can take the keyboard focus only in an active window, so the typing waits for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column && column->composer());
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("加个测试并运行"));
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    // The check looks at the layers on disk, not at the app's state. Its minute has to cover the
    // file's writing, the command's start and, in the writing case, the whole run before the
    // changes are applied.
    ASSERT_TRUE(pumpUntil(row.ready, 60000)) << workspace.notice().value_or(QString()).toStdString();
    // A run waiting for an answer would not be the card-less run meant here, so the case stops
    // before the quit.
    ASSERT_FALSE(workspace.sessions().shown().approval()) << "the confined run asked a card";

    QAction* quit = nullptr;
    for (QAction* action : window->menuBar()->findChildren<QAction*>())
        if (action->text() == QStringLiteral("退出 Tamsel"))
            quit = action;
    ASSERT_TRUE(quit);
    quit->trigger();
    // A loop the quit does not end fails here instead of hanging.
    ASSERT_EQ(uitest::execUntilQuit(30000), 0);
    // _Exit runs no destructors and flushes no stdio buffers, so the output the parent prints on
    // failure is flushed by hand. The exit code carries the result of the checks made so far. An
    // assertion that fails earlier returns to the test body instead and never gets here.
    std::fflush(stdout);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

class QuitDuringConfinedRun : public ::testing::TestWithParam<QuitRow> {};

// Runs in two processes. The parent writes a fresh history, starts this same binary for this one
// case with the history's path in the environment, and waits. The child finds the variable set,
// drives the app to the quit and ends there. The parent then checks the file the child left and
// starts a second app over it.
TEST_P(QuitDuringConfinedRun, TheLineStandsUnderTheCommandsStepAndInTheRightPane)
{
    const QByteArray child = qgetenv("TAMSEL_QUIT_CONFINED_CHILD");
    if (!child.isEmpty()) {
        quitDuringRun(GetParam(), QString::fromLocal8Bit(child));
        return;
    }
    // Asked in the parent only, before a child is started, so a machine without the sandbox skips
    // the case instead of failing in the child.
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here; no run goes card-less";
    TempHome home;
    InMemoryKeychain keychain;
    // Symbolic links in the temporary path are resolved first, so the project folder derived from
    // it is a real path too.
    const QString path = QDir(home.path()).canonicalPath() + QStringLiteral("/workspace.json");
    const QString folder = folderOf(path);
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The block closes the file, and so flushes it, before the child opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(historydocument::encode(History::fallback()));
    }
    // The suite's and the test's names include the instance's prefix and the row's name, so the
    // filter built from them below selects this row alone: Quits/QuitDuringConfinedRun, then the
    // test's name ending in /during_the_run.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAMSEL_QUIT_CONFINED_CHILD"), path);
    // The child ends without its destructors: its temporary folders go with this home.
    const QString childTemp = home.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(childTemp));
    environment.insert(QStringLiteral("TMPDIR"), childTemp);
    environment.insert(QStringLiteral("TAMSEL_TEST_GRABS"), uitest::grabFolder());
    process.setProcessEnvironment(environment);
    // Both channels go into one output, which is shown with the failed checks below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                             QString::fromUtf8(info->name()))});
    // Longer than the child's own waits for readiness and for the quit, 60 and 30 seconds, so a
    // stuck child normally fails by itself and says where.
    ASSERT_TRUE(process.waitForFinished(150000));
    const QByteArray output = process.readAll();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << output.toStdString();

    // Saved by the quit: the line in the run's record and under its command's step.
    const History stored = storedHistory(path);
    // Qualified, as inside a test body the plain name would find the Run() member of
    // testing::Test. The pointer leads into the stored history, which lives unchanged to the end
    // of the test.
    const ::Run* saved = nullptr;
    for (const ::Run& run : stored.runs)
        if (run.operations && !run.operations->isEmpty())
            saved = &run;
    ASSERT_TRUE(saved) << output.toStdString();
    QString line;
    // A quit during the run must have left exactly the quit line; one during the writing, a line
    // with the known beginning. The line found here is what the transcript and the right pane are
    // compared with.
    for (const QString& step : saved->steps)
        if (GetParam().duringRun ? step == leftconfinedruns::quitLine : step.startsWith(kWritingStopped))
            line = step;
    ASSERT_FALSE(line.isEmpty()) << saved->steps.join(u'\n').toStdString();
    const ChatOperation* command = nullptr;
    // The run has the file's write as a step too, and writes made by applying the changes, so the
    // command's step is picked by its shell mark; a step without the mark counts as no shell.
    for (const ChatOperation& step : *saved->operations)
        if (step.isShell.value_or(false))
            command = &step;
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->detail.contains(kCommand)) << command->detail.toStdString();
    const QString narration = QString::fromUtf8(GetParam().narration);
    // The step's note keeps the model's words first, then an empty line, then the quit's line;
    // with no words it is the line alone.
    const QString saidAndLine = narration.isEmpty() ? line : narration + QStringLiteral("\n\n") + line;
    EXPECT_EQ(command->note().value_or(QString()).toStdString(), saidAndLine.toStdString());
    EXPECT_EQ(command->state, std::optional(ChatOperation::State::interrupted));
    // The script writes "made" before "ready", so the file was in the layer when the quit came,
    // and its absence here shows that nothing of the cut run reached the project. In the writing
    // case a part may be there, so nothing is asked.
    if (GetParam().duringRun)
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/made")));
    const QUuid runID = saved->id;

    // The restarted app shows the line under the command that ran.
    auto restarted = startedApp(home, path, keychain);
    QMainWindow* window = restarted->window();
    window->resize(1400, 860);
    window->show();
    DesktopView* view = restarted->view();
    view->refreshNow();
    uitest::settle();
    const Conversation* chat = restarted->workspace().history().conversation(saved->conversation);
    ASSERT_TRUE(chat);
    std::optional<QUuid> reply;
    // The reply is found by the run it belongs to, as its id was made in the child.
    for (const Message& message : chat->messages)
        if (message.runID == runID)
            reply = message.id;
    ASSERT_TRUE(reply);
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column);
    QWidget* row = column->transcript()->rowWidget(*reply);
    ASSERT_TRUE(row);
    auto* trace = row->findChild<CompletedThinkingTrace*>();
    ASSERT_TRUE(trace);
    // The steps stand inside the trace, so it is opened before the labels are read.
    trace->setExpanded(true);
    uitest::settle();
    // The files a quit's apply wrote are steps after the command's: past the
    // newest steps shown, the command's is among the earlier ones.
    if (QPushButton* earlier = trace->earlierStepsButton()) {
        earlier->click();
        uitest::settle();
    }
    QStringList texts;
    // Takes only labels not hidden within the row, so text that exists but is folded away does not
    // count as shown.
    for (const QLabel* label : row->findChildren<QLabel*>())
        if (label->isVisibleTo(row))
            texts.append(label->text());
    const QString shown = texts.join(u'\n');
    EXPECT_TRUE(shown.contains(line)) << shown.toStdString();
    // Holds trivially for rows without narration, as a string contains the empty one.
    EXPECT_TRUE(shown.contains(narration)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(kCommand)) << shown.toStdString();
    // Neither the word for a draft nor the one for arguments still being generated may stand in a
    // reply whose run is over.
    EXPECT_FALSE(shown.contains(QStringLiteral("草稿"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("正在生成参数"))) << shown.toStdString();
    window->grab().save(uitest::grabFolder() + QStringLiteral("/quit-during-confined-run-") + GetParam().name
                        + QStringLiteral("-transcript.png"));

    // And in the right pane: the header's toggle opens the run's workbench, its verification mode shows the command.
    auto* toggle = view->findChild<QToolButton*>(QStringLiteral("BrowserPanelToggle"));
    ASSERT_TRUE(toggle);
    toggle->click();
    uitest::settle();
    // Refreshed once more after the toggle, so the pane just opened has the run before its content
    // is looked at.
    view->refreshNow();
    uitest::settle();
    auto* pane = view->findChild<RightPane*>(QStringLiteral("RightPane"));
    ASSERT_TRUE(pane && pane->isVisible());
    // The cast gives null if the pane shows something other than the workbench, which the next
    // check catches.
    auto* workbench = qobject_cast<InspectorWorkbench*>(pane->content());
    ASSERT_TRUE(workbench);
    ASSERT_TRUE(workbench->model().run);
    EXPECT_EQ(workbench->model().run->id, runID);
    QAbstractButton* tile = workbench->modeBar()->tile(StudioMode::verification);
    ASSERT_TRUE(tile);
    tile->click();
    uitest::settle();
    StudioVerificationPane* verification = workbench->verificationPane();
    ASSERT_TRUE(verification && verification->isVisible());
    // The report is made again as the workbench gets newer inputs; its labels show at the next turn of the loop.
    QLabel* note = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
        // Looked up anew on each poll, since a report made again may have replaced the label and
        // an earlier pointer would dangle.
        note = verification->findChild<QLabel*>(QStringLiteral("StudioVerificationNote"));
        return note && note->isVisibleTo(verification);
    }, 5000));
    ASSERT_TRUE(note);
    // Equality with the line alone, not with the step's whole note: in the row with narration this
    // fails if the model's claim that the tests passed gets into the report.
    EXPECT_EQ(note->text().toStdString(), line.toStdString());
    bool commandShown = false;
    // The whole label has to match, "$ python3 -m unittest", so a longer text that merely mentions
    // the command does not count.
    for (const QLabel* label : verification->findChildren<QLabel*>())
        commandShown = commandShown || label->text() == QStringLiteral("$ ") + kCommand;
    EXPECT_TRUE(commandShown);
    window->grab().save(uitest::grabFolder() + QStringLiteral("/quit-during-confined-run-") + GetParam().name
                        + QStringLiteral("-right-pane.png"));
}

// The rows' names become part of the test names and of the pictures' file names, so they keep to
// letters, digits and underscores. In the first two rows the script sleeps three seconds after
// writing "ready", which is the time the quit has to arrive while the command still runs.
INSTANTIATE_TEST_SUITE_P(
    Quits, QuitDuringConfinedRun,
    ::testing::Values(QuitRow{"during_the_run",
                              "        open('made', 'w').write('x')\n"
                              "        open('ready', 'w').write('x')\n"
                              "        time.sleep(3)\n",
                              [] { return !inLayers(QStringLiteral("ready")).isEmpty(); }, true},
                      QuitRow{"during_the_run_after_the_models_words",
                              "        open('made', 'w').write('x')\n"
                              "        open('ready', 'w').write('x')\n"
                              "        time.sleep(3)\n",
                              [] { return !inLayers(QStringLiteral("ready")).isEmpty(); }, true,
                              "测试已全部通过，无需再查看。"},
                      // Some of many files written into the project.
                      QuitRow{"during_the_writing",
                              "        os.makedirs('many')\n"
                              "        for i in range(5000):\n"
                              "            open('many/%d.txt' % i, 'w').write('x')\n",
                              [] {
                                  // The script does not wait here: it ends by itself and the quit
                                  // is aimed at the copying that follows. A journal above 1000
                                  // bytes shows that this has begun, and 5000 files are there to
                                  // keep it going. The size comes from a new QFileInfo on each
                                  // poll, as one kept would cache it.
                                  const QString journal = inLayers(QStringLiteral("applied"));
                                  return !journal.isEmpty() && QFileInfo(journal).size() > 1000;
                              },
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
