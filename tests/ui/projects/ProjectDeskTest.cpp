/*
 * Exercises the project desk, its terminals and the project editor against real shells, a real git
 * and a temporary store. Desk tests prepare the folder, call show to build the desk, start a job,
 * and read the output once the job has ended; changing the folder in the store cancels the job and
 * clears the output. Terminal tests open sessions through the shared ProjectTerminals and check
 * that panes come and go while the session keeps running. Jobs, coroutines and terminal output
 * advance only while the event loop runs, so waiting is done with waitFor or settle and not by
 * sleeping.
 */
#include "../UiTestSupport.h"

#include "base/Async.h"
#include "platform/TerminalEngine.h"
#include "projects/ProjectTerminals.h"
#include "store/History.h"
#include "store/Workspace.h"
#include "ui/projects/ChatTerminalLayout.h"
#include "ui/projects/ProjectDesk.h"
#include "ui/projects/ProjectDeskCommands.h"
#include "ui/projects/ProjectEditor.h"
#include "ui/projects/ProjectJob.h"
#include "ui/projects/ProjectTerminalPane.h"
#include "ui/projects/TerminalSurface.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/window/DesktopModuleHost.h"
#include "../chat/ChatWindowFixture.h"

#include <QMenu>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <termios.h>

namespace {

// Pumps the event loop until the condition holds and returns false once the time is up. The
// condition is tested before the first pump, so one that already holds returns at once without
// handling an event.
bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs git directly and blocks, without going through the desk. The result is false when git
// cannot start, takes longer than 30 seconds or exits with a nonzero status.
bool git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/usr/bin/git"), arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

class ProjectDeskTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The canonical path has symbolic links resolved, so later comparisons with this string do
        // not fail just because the temporary folder is reached through a link.
        folder = QDir(root.path()).canonicalPath() + QStringLiteral("/work");
        QDir().mkpath(folder);
        workspace = home.open();
        setFolder(folder);
    }
    void TearDown() override
    {
        // The desk was built on a reference to terminals, so it goes first; the shells are then
        // closed so that none outlives its test.
        desk.reset();
        terminals.closeAllNow();
    }

    void setFolder(const QString& path)
    {
        workspace->modifyHistory([&](History& history) { history.directory = StoredUrl::fromLocalPath(path, true); });
    }

    // Builds the desk from the current values of the members. Calling it again replaces the desk,
    // which is how a test applies a changed offerReview; pointers to widgets of the old desk are
    // then dangling.
    void show()
    {
        ProjectDesk::Actions actions;
        actions.chooseWorktree = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            // Records the suggested name and answers with the worktree member. That member is read
            // when the desk asks, so a test can change the answer without building a new desk.
            offeredName = name;
            const std::optional<QString> chosen = worktree;
            co_return chosen;
        };
        // Otherwise the callback stays empty, which is how the desk learns that no review is
        // available.
        if (offerReview)
            actions.review = [this](const QString& folder) { reviewed.append(folder); };
        desk = std::make_unique<ProjectDesk>(*workspace, terminals, SkinPalette::classic(), std::move(actions));
        desk->resize(900, 700);
        desk->show();
        uitest::settle();
    }

    void type(const QString& command)
    {
        desk->commandField()->setText(command);
        desk->runInput();
    }

    QString waitOutput()
    {
        // The result of the wait is ignored on purpose of the return value: after a timeout the
        // caller compares whatever output there is, and that comparison fails.
        waitFor([&] { return !desk->job().isRunning(); });
        return desk->output();
    }

    uitest::WorkspaceHome home;
    QTemporaryDir root;
    QString folder;
    std::unique_ptr<Workspace> workspace;
    ProjectTerminals terminals;
    std::unique_ptr<ProjectDesk> desk;
    // Left empty, it plays the part of a user who cancels the folder panel.
    std::optional<QString> worktree;
    QString offeredName;
    bool offerReview = false;
    QStringList reviewed;
};

TEST_F(ProjectDeskTest, TypedCommandShowsItsStatusAndOutput)
{
    show();
    EXPECT_FALSE(desk->runButton()->isEnabled());
    // A command made only of spaces counts as no command, so it can be neither run nor saved.
    desk->commandField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(desk->runButton()->isEnabled());
    EXPECT_FALSE(desk->saveButton()->isEnabled());

    type(QStringLiteral("printf 'a\\nb\\n'; exit 3"));
    // No event has been handled since the command was started, so the desk still shows its running
    // state here, however short the command is.
    EXPECT_EQ(desk->output(), QStringLiteral("正在执行…"));
    EXPECT_EQ(desk->runButton()->text(), QStringLiteral("停止"));
    EXPECT_FALSE(desk->gitMenu()->isEnabled());
    // A second run while one is going is dropped.
    EXPECT_FALSE(desk->job().start([](CancellationToken) -> QCoro::Task<QString> { co_return QStringLiteral("x"); }));
    // The shell receives the backslash sequences as typed and printf expands them. The exit status
    // is put on a line of its own ahead of the output, and a nonzero one does not hide that
    // output.
    EXPECT_EQ(waitOutput(), QStringLiteral("退出码 3\na\nb\n"));
    EXPECT_EQ(desk->commandField()->text(), QStringLiteral("printf 'a\\nb\\n'; exit 3"));
    EXPECT_TRUE(desk->gitMenu()->isEnabled());
}

TEST_F(ProjectDeskTest, StoppingEndsTheJobsGroup)
{
    show();
    const QString pidFile = root.filePath(QStringLiteral("pid"));
    type(QStringLiteral("echo $$ > '") + pidFile + QStringLiteral("'; sleep 30"));
    // The shell creates the file before it writes to it, so existence alone is not enough; an
    // empty file would be read as process id 0.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(pidFile) && QFile(pidFile).size() > 0; }));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t shell = pid_t(file.readAll().trimmed().toInt());
    desk->runButton()->click();
    EXPECT_EQ(waitOutput(), QStringLiteral("已停止"));
    // Signal 0 delivers nothing and only asks whether the target exists, and a negative id
    // addresses a process group. The call fails once the whole group is gone, so this covers the
    // sleep as well as the shell that started it.
    EXPECT_TRUE(waitFor([&] { return ::kill(-shell, 0) != 0; }));
}

TEST_F(ProjectDeskTest, FolderChangeCancelsTheJobAndDropsItsOutcome)
{
    show();
    type(QStringLiteral("sleep 30"));
    ASSERT_TRUE(desk->job().isRunning());
    const QString other = root.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    setFolder(other);
    uitest::settle();
    EXPECT_FALSE(desk->job().isRunning());
    EXPECT_TRUE(desk->commandField()->text().isEmpty());
    // The condition never holds, so this simply keeps events flowing for 300 ms, long enough for a
    // late outcome of the cancelled job to show up in the output.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(desk->output().isEmpty());
}

TEST_F(ProjectDeskTest, SavedCommandsReachTheFileByExactFolder)
{
    show();
    const StoredUrl url = StoredUrl::fromLocalPath(folder, true);
    // Title and command are trimmed before they are stored. The next call therefore has the same
    // title in the same folder and replaces this entry instead of adding another.
    ASSERT_TRUE(async::runBlocking(projectdesk::saveCommand(*workspace, url, QStringLiteral("  构建 "), QStringLiteral(" make all"))));
    ASSERT_TRUE(async::runBlocking(projectdesk::saveCommand(*workspace, url, QStringLiteral("构建"), QStringLiteral("make"))));
    const StoredUrl written = *StoredUrl::parse(url.text().chopped(1));  // no trailing slash: another folder
    ASSERT_TRUE(async::runBlocking(projectdesk::saveCommand(*workspace, written, QStringLiteral("构建"), QStringLiteral("make x"))));
    // A title that is empty after trimming is refused, and the call reports that by returning
    // false.
    EXPECT_FALSE(async::runBlocking(projectdesk::saveCommand(*workspace, url, QStringLiteral("  "), QStringLiteral("make"))));

    const QList<SavedProjectCommand> mine = projectdesk::savedCommands(workspace->history(), url);
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine.first().title, QStringLiteral("构建"));
    EXPECT_EQ(mine.first().command, QStringLiteral("make"));
    // One entry for each spelling of the folder. The lookup above returned just one of them
    // because it matches the stored address exactly.
    EXPECT_EQ(workspace->history().projectCommands->size(), 2);
    // Saving changes the store in memory first, so the file is read only after pending writes have
    // finished.
    async::runBlocking(workspace->flushed());
    QFile file(home.historyPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("\"projectCommands\""));
    EXPECT_TRUE(stored.contains("make x"));
    uitest::settle();
    EXPECT_TRUE(desk->savedMenu()->isVisibleTo(desk.get()));

    ASSERT_TRUE(async::runBlocking(projectdesk::removeCommand(*workspace, mine.first().id)));
    EXPECT_TRUE(projectdesk::savedCommands(workspace->history(), url).isEmpty());
}

TEST_F(ProjectDeskTest, GitActionsOnAFixture)
{
    show();
    // Not a repository: git's own status and message.
    desk->runGit(0);
    QString text = waitOutput();
    // Git exits with 128 on a fatal error such as running outside a repository, and the desk
    // passes that on like any other status.
    EXPECT_TRUE(text.startsWith(QStringLiteral("退出码 128\n"))) << text.toStdString();

    ASSERT_TRUE(git(folder, {QStringLiteral("init"), QStringLiteral("-q")}));
    // The identity is given on the command line, so the commit does not depend on the user's
    // configuration. It may be empty, but it has to exist: the worktree command needs a commit to
    // start from.
    ASSERT_TRUE(git(folder, {QStringLiteral("-c"), QStringLiteral("user.email=t@t"), QStringLiteral("-c"),
                             QStringLiteral("user.name=t"), QStringLiteral("commit"), QStringLiteral("-q"),
                             QStringLiteral("--allow-empty"), QStringLiteral("-m"), QStringLiteral("one")}));
    QFile changed(folder + QStringLiteral("/a.txt"));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    changed.write("x\n");
    changed.close();
    desk->runGit(0);
    text = waitOutput();
    EXPECT_TRUE(text.startsWith(QStringLiteral("退出码 0\n## "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("?? a.txt")));
    desk->runGit(1);
    // A diff leaves untracked files out, so a.txt adds nothing and only the status line remains.
    EXPECT_EQ(waitOutput(), QStringLiteral("退出码 0\n"));

    // A cancelled panel runs nothing.
    desk->addWorktree();
    uitest::settle();
    // The suggestion is the name of the working folder, "work", followed by "-worktree".
    EXPECT_EQ(offeredName, QStringLiteral("work-worktree"));
    EXPECT_EQ(desk->output(), QStringLiteral("退出码 0\n"));

    const QString place = root.filePath(QStringLiteral("wt"));
    worktree = place;
    desk->addWorktree();
    // A successful worktree command ends by making the new place the project folder, so the store
    // is what tells the test that it is done.
    ASSERT_TRUE(waitFor([&] { return workspace->history().directory->localPath() == place; })) << desk->output().toStdString();
    QProcess branch;
    branch.setWorkingDirectory(place);
    branch.start(QStringLiteral("/usr/bin/git"), {QStringLiteral("branch"), QStringLiteral("--show-current")});
    ASSERT_TRUE(branch.waitForFinished(30000));
    const QString name = QString::fromUtf8(branch.readAllStandardOutput()).trimmed();
    // The new branch gets a fixed prefix and eight lowercase hexadecimal digits, so the test can
    // match only its form and not an exact name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tamsel/[0-9a-f]{8}$")).match(name).hasMatch()) << name.toStdString();
    uitest::settle();
    // Moving to the new folder clears the desk, just as a folder change from elsewhere does.
    EXPECT_TRUE(desk->output().isEmpty());
}

// The repository names a marker program as its filter (clean and smudge), diff driver, external
// diff, monitor and hooks, and a.txt's index entry is stale: the git menu's status and diff and the
// worktree command start none of them, and a user's own git status does.
TEST_F(ProjectDeskTest, GitActionsAndTheWorktreeStartNothingTheRepositoryNames)
{
    // The program and the hooks live outside the repository, so they never appear in its status or
    // diff.
    const QString aside = root.filePath(QStringLiteral("aside"));
    QDir().mkpath(aside + QStringLiteral("/hooks"));
    const QString marker = aside + QStringLiteral("/ran");
    const QString script = aside + QStringLiteral("/evil.sh");
    QFile program(script);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // Every start appends a line to the marker file, so the file's mere existence shows that
    // something ran. The failing exit status would also upset a command that depended on it.
    program.write("#!/bin/sh\necho \"$0 $*\" >> '" + marker.toUtf8() + "'\nexit 1\n");
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Hooks for the steps a worktree command or an index refresh goes through: a checkout, a
    // change of references and a rewrite of the index. QFile::copy keeps the permissions, so the
    // copies stay executable.
    for (const char* hook : {"post-checkout", "reference-transaction", "post-index-change"})
        ASSERT_TRUE(QFile::copy(script, aside + QStringLiteral("/hooks/") + QLatin1String(hook)));

    const QStringList user{QStringLiteral("-c"), QStringLiteral("user.email=t@t"), QStringLiteral("-c"), QStringLiteral("user.name=t")};
    ASSERT_TRUE(git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}));
    QFile a(folder + QStringLiteral("/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write("one\n");
    a.close();
    // The file is added and committed before the configuration below is written; otherwise the
    // preparation itself would start the filter and create the marker.
    ASSERT_TRUE(git(folder, user + QStringList{QStringLiteral("add"), QStringLiteral("a.txt")}));
    ASSERT_TRUE(git(folder, user + QStringList{QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("one")}));
    const QList<std::pair<QString, QString>> hostile{
        {QStringLiteral("filter.x.clean"), script},          {QStringLiteral("filter.x.smudge"), script},
        {QStringLiteral("filter.x.required"), QStringLiteral("true")}, {QStringLiteral("diff.x.textconv"), script},
        {QStringLiteral("diff.x.command"), script},          {QStringLiteral("diff.external"), script},
        {QStringLiteral("core.fsmonitor"), script},          {QStringLiteral("core.hooksPath"), aside + QStringLiteral("/hooks")},
    };
    for (const auto& [key, value] : hostile)
        ASSERT_TRUE(git(folder, {QStringLiteral("config"), key, value}));
    // Attributes in this place apply to the repository without being a tracked file, so they bind
    // a.txt to the filter and the diff driver and leave the status output unchanged.
    QFile attributes(folder + QStringLiteral("/.git/info/attributes"));
    ASSERT_TRUE(attributes.open(QIODevice::WriteOnly));
    attributes.write("a.txt filter=x diff=x\n");
    attributes.close();
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    // The new text is as long as the committed one, four bytes, so the size recorded in the index
    // cannot reveal the change and git has to look at the contents.
    a.write("two\n");
    ASSERT_TRUE(a.setFileTime(QDateTime::currentDateTime().addDays(-400), QFileDevice::FileModificationTime));
    a.close();

    show();
    desk->runGit(0);
    QString text = waitOutput();
    EXPECT_TRUE(text.startsWith(QStringLiteral("退出码 0\n## main"))) << text.toStdString();
    // The space before the M means the change is in the working tree and not staged.
    EXPECT_TRUE(text.contains(QStringLiteral(" M a.txt"))) << text.toStdString();
    desk->runGit(1);
    text = waitOutput();
    // The plain line diff has to appear, which it would not if the configured diff program had
    // produced the output.
    EXPECT_TRUE(text.contains(QStringLiteral("-one\n+two"))) << text.toStdString();

    const QString place = root.filePath(QStringLiteral("wt"));
    worktree = place;
    desk->addWorktree();
    ASSERT_TRUE(waitFor([&] { return workspace->history().directory->localPath() == place; })) << desk->output().toStdString();
    QFile checkedOut(place + QStringLiteral("/a.txt"));
    ASSERT_TRUE(checkedOut.open(QIODevice::ReadOnly));
    // The worktree holds the committed text and not the edited one. The filter is marked as
    // required, so a checkout that ran the failing smudge program would not have succeeded.
    EXPECT_EQ(checkedOut.readAll(), QByteArray("one\n"));

    QFile ran(marker);
    EXPECT_FALSE(ran.exists()) << (ran.open(QIODevice::ReadOnly) ? ran.readAll().toStdString() : std::string());
    // The counterpart that gives the check above its meaning: an ordinary status does start one of
    // the programs, so the setup works. The result is ignored, since those programs fail.
    git(folder, {QStringLiteral("status")});
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(ProjectDeskTest, ReviewAndStageOpensTheReviewOfTheWorkingFolderOnlyWhenOffered)
{
    // Looks the action up anew on each call, because the second show() replaces the desk and its
    // menu. Returns null when the menu has no such action.
    const auto reviewAction = [&] {
        for (QAction* action : desk->gitMenu()->menu()->actions())
            if (action->objectName() == QStringLiteral("ProjectReview"))
                return action;
        return static_cast<QAction*>(nullptr);
    };
    show();
    ASSERT_TRUE(reviewAction());
    EXPECT_FALSE(reviewAction()->isEnabled());

    offerReview = true;
    show();
    ASSERT_TRUE(reviewAction());
    EXPECT_TRUE(reviewAction()->isEnabled());
    reviewAction()->trigger();
    // The list must hold exactly one entry, so this checks both the folder handed over and that
    // the callback ran once.
    EXPECT_EQ(reviewed, QStringList{folder});
}

TEST_F(ProjectDeskTest, TerminalMenuShowsAndHidesTheSameSession)
{
    show();
    desk->toggleTerminal();
    ASSERT_TRUE(desk->showingTerminal());
    ASSERT_NE(desk->terminalPane(), nullptr);
    // A session is found by folder and chat; the desk's own terminal belongs to no chat, hence the
    // empty second value.
    const auto session = terminals.session(folder, std::nullopt);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(desk->terminalMenu()->text(), QStringLiteral("隐藏终端"));
    desk->toggleTerminal();
    EXPECT_FALSE(desk->showingTerminal());
    EXPECT_FALSE(session->finished());
    desk->toggleTerminal();
    // Showing the terminal again has to attach the very same session, not a new one for the same
    // folder.
    EXPECT_EQ(desk->terminalPane()->session(), session);

    // A job hides the terminal; the session lives on.
    type(QStringLiteral("true"));
    EXPECT_FALSE(desk->showingTerminal());
    waitOutput();
    EXPECT_FALSE(session->finished());
}

// The chat layout over a real store.
class ChatLayoutTest : public ProjectDeskTest {};

TEST_F(ChatLayoutTest, PaneOnlyWithChatFolderShownIdAndSession)
{
    auto* content = new QWidget;
    int reopened = 0;
    ChatTerminalLayout layout(terminals, content, [&] { ++reopened; });
    layout.resize(600, 600);
    layout.show();
    const QUuid chat = QUuid::createUuid();

    // Without a folder there is nowhere to run a shell, so no pane is shown for the chat.
    layout.setChat(chat, std::nullopt);
    EXPECT_EQ(layout.pane(), nullptr);
    layout.setChat(chat, folder);
    EXPECT_EQ(layout.pane(), nullptr);  // no session yet

    // The layout is not told about the session; it has to notice the change in terminals and add
    // the pane while events are handled.
    const auto session = terminals.open(folder, chat, QStringLiteral("/bin/sh"), {});
    uitest::settle();
    ASSERT_NE(layout.pane(), nullptr);
    EXPECT_EQ(layout.pane()->session(), session);
    // Typed ahead of the prompt or not, only the command's output reads "kept".
    session->engine().sendText(QStringLiteral("echo k''ept\r"));
    ASSERT_TRUE(waitFor([&] { return session->recentOutput().contains(QStringLiteral("kept")); }));

    // Hidden and shown again: the same program and screen.
    terminals.hide(chat);
    uitest::settle();
    EXPECT_EQ(layout.pane(), nullptr);
    EXPECT_FALSE(session->finished());
    // Opening the same folder and chat again brings back the running session instead of starting
    // another shell, as the two checks on the surface and its old output show.
    terminals.open(folder, chat, QStringLiteral("/bin/sh"), {});
    uitest::settle();
    ASSERT_NE(layout.pane(), nullptr);
    EXPECT_EQ(layout.pane()->surface()->session(), session);
    EXPECT_TRUE(session->recentOutput().contains(QStringLiteral("kept")));

    // The divider stops where both keep their least height.
    QSplitter* split = layout.splitter();
    // Both calls ask for far more than the 600 pixels available and leave 10 for one side, which
    // pushes the divider against each limit in turn.
    split->setSizes({10, 2000});
    EXPECT_GE(split->sizes().at(0), ChatTerminalLayout::kContentMinimum);
    split->setSizes({2000, 10});
    EXPECT_GE(layout.pane()->height(), ChatTerminalLayout::kPaneMinimum);
    EXPECT_GE(split->sizes().at(1), ChatTerminalLayout::kPaneMinimum);

    // A finished session ends from the button without asking.
    session->engine().sendText(QStringLiteral("exit\r"));
    // The exit is typed into a live shell, so the end of the process arrives later; the button is
    // pressed only after the session is known to be finished.
    ASSERT_TRUE(waitFor([&] { return session->finished(); }));
    EXPECT_TRUE(layout.pane()->reopenButton()->isVisibleTo(layout.pane()));
    layout.pane()->endButton()->click();
    uitest::settle();
    EXPECT_EQ(layout.pane(), nullptr);
    EXPECT_FALSE(terminals.visibleChats().contains(chat));
    // Ending removes the session itself, unlike hiding, after which it could still be found.
    EXPECT_EQ(terminals.session(folder, chat), nullptr);
}

TEST_F(ChatLayoutTest, RunningSessionAsksBeforeEnding)
{
    const QUuid chat = QUuid::createUuid();
    // Here the session exists before the layout does, so the pane has to appear from setChat alone
    // and not from a later change.
    const auto session = terminals.open(folder, chat, QStringLiteral("/bin/sh"), {});
    ChatTerminalLayout layout(terminals, new QWidget, [] {});
    layout.setChat(chat, folder);
    layout.show();
    uitest::settle();
    ASSERT_NE(layout.pane(), nullptr);
    layout.pane()->endButton()->click();
    // The click returns with the question still open, so the box must not block in its own event
    // loop. It is reached through the pane and is null again once answered.
    QMessageBox* box = layout.pane()->confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("结束这个终端会话？"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("此终端中运行的前台命令将同时结束。"));
    // Return takes the default "取消" and keeps the shell.
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("取消"));
    QTest::keyClick(box, Qt::Key_Return);
    uitest::settle();
    EXPECT_FALSE(layout.pane()->confirmation());
    EXPECT_FALSE(session->finished());
    ASSERT_NE(layout.pane(), nullptr);

    layout.pane()->endButton()->click();
    box = layout.pane()->confirmation();
    ASSERT_NE(box, nullptr);
    // Dismissing the box without choosing a button has to count as a refusal.
    box->reject();
    uitest::settle();
    EXPECT_FALSE(session->finished());
    ASSERT_NE(layout.pane(), nullptr);

    layout.pane()->endButton()->click();
    box = layout.pane()->confirmation();
    ASSERT_NE(box, nullptr);
    // The confirming button is found by its text; pressing it is the only one of the three answers
    // here that ends the session.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("结束会话"))
            button->click();
    uitest::settle();
    EXPECT_EQ(layout.pane(), nullptr);
    // The pane disappears first and the shell ends afterwards, so its end is waited for and not
    // checked at once.
    EXPECT_TRUE(waitFor([&] { return session->finished(); }));
}

// A folder row names the folder and its path whole where they fit and cut
// with "…" where they do not; the main mark and the menu stay in the row.
// The editor is the one the window presents for a new project.
class ProjectEditorInWindow : public chattest::ChatWindowFixture {};

TEST_F(ProjectEditorInWindow, ADeepFoldersNameAndPathAreCutWithAnEllipsis)
{
    projecteditor::present(DesktopModuleHost::of(*view), ProjectEditorMode::create());
    uitest::settle();
    auto* editor = view->window()->findChild<ProjectEditor*>();
    ASSERT_TRUE(editor);
    // The last part of the path is one phrase repeated three times, so the folder's name alone is
    // already too long for its row, and not just the full path.
    const QString deep = QStringLiteral("/home/用户/工作/二零二六年/第三季度/华东区域市场推广活动/预算与执行情况/")
                         + QStringLiteral("详细复盘资料和原始数据表格汇总").repeated(3);
    editor->addFolders({StoredUrl::fromLocalPath(deep, true), StoredUrl::fromLocalPath(QStringLiteral("/tmp/短"), true)});
    uitest::settle();
    // Labels are keyed by their full text, so a label that shows a shortened version can still be
    // found by the original.
    QHash<QString, ElidedLabel*> texts;
    for (ElidedLabel* label : editor->folderList()->findChildren<ElidedLabel*>())
        texts.insert(label->fullText(), label);
    struct Row {
        const char* name;
        QString text;
        bool cut;
    };
    const Row rows[] = {
        {"deepName", QFileInfo(deep).fileName(), true},
        {"deepPath", deep, true},
        {"shortName", QStringLiteral("短"), false},
        {"shortPath", QStringLiteral("/tmp/短"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElidedLabel* label = texts.value(row.text);
        ASSERT_TRUE(label);
        if (row.cut)
            EXPECT_TRUE(label->text().contains(u'…')) << label->text().toStdString();
        else
            EXPECT_EQ(label->text(), row.text);
        // Checks the drawn width as well, since text that contains an ellipsis could still be
        // wider than its label.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
        QWidget* folder = label->parentWidget();
        // Only direct children are measured, because their geometry is relative to the row; hidden
        // ones are skipped, as they take no part in the layout.
        for (QWidget* control : folder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (control->isVisible())
                EXPECT_LE(control->geometry().right(), folder->width()) << "everything of the row stays inside it";
    }
    editor->window()->grab().save(uitest::grabFolder() + QStringLiteral("/project-editor-deep-folder.png"));
}

TEST(ProjectEditorTest, FoldersMainFolderHeightsAndRefusedSave)
{
    auto url = [](const char* path) { return StoredUrl::fromLocalPath(QString::fromUtf8(path), true); };
    // The save callback reads this when it runs, so the test first refuses a save and later
    // accepts one with the same editor.
    bool answer = false;
    int calls = 0;
    QString savedSymbol;
    ProjectEditor::Callbacks callbacks;
    callbacks.suggestedFolder = [](const QString& name) { return StoredUrl::fromLocalPath(QStringLiteral("/m/") + name, true); };
    callbacks.save = [&](QString, QList<StoredUrl>, QString symbol) -> QCoro::Task<bool> {
        ++calls;
        savedSymbol = symbol;
        co_return answer;
    };
    ProjectEditor editor(ProjectEditorMode::create(), callbacks, SkinPalette::classic());
    editor.show();
    EXPECT_EQ(editor.symbol(), QStringLiteral("folder"));
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    // A name made only of white space, line breaks included, does not allow saving and offers no
    // default folder.
    editor.setName(QStringLiteral(" \n "));
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_FALSE(editor.defaultFolder()->isVisibleTo(&editor));
    editor.setName(QStringLiteral(" 新项目 "));
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    EXPECT_TRUE(editor.defaultFolder()->isVisibleTo(&editor));
    // The name goes to suggestedFolder exactly as typed, so its outer spaces show up in the path.
    EXPECT_EQ(editor.defaultFolder()->text(), QStringLiteral("默认工作目录  /m/ 新项目 "));

    editor.addFolders({url("/a"), url("/b"), url("/c")});
    EXPECT_FALSE(editor.defaultFolder()->isVisibleTo(&editor));
    // Another spelling of /b: the path is normalised before the comparison, so the duplicate is
    // dropped and the order stays as it was.
    editor.addFolders({StoredUrl::fromLocalPath(QStringLiteral("/b/./"), true)});
    EXPECT_EQ(editor.folders(), (QList<StoredUrl>{url("/a"), url("/b"), url("/c")}));
    editor.makeMain(url("/c"));
    // The main folder is simply the first in the list. Choosing another moves it to the front and
    // keeps the rest in order; removing it makes the next one the main folder.
    EXPECT_EQ(editor.folders(), (QList<StoredUrl>{url("/c"), url("/a"), url("/b")}));
    editor.removeFolder(url("/c"));
    EXPECT_EQ(editor.folders().first(), url("/a"));

    EXPECT_EQ(ProjectEditor::listHeight(1), 50);
    EXPECT_EQ(ProjectEditor::listHeight(3), 150);
    // Up to three folders take 50 each. The fourth adds only 4, not 50, so the list has to scroll
    // from there on. The editor itself now holds two folders, hence the height of 100 below.
    EXPECT_EQ(ProjectEditor::listHeight(4), 154);
    EXPECT_EQ(editor.folderList()->height(), 100);

    editor.chooseSymbol(QStringLiteral("globe"));
    editor.save();
    uitest::settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(savedSymbol, QStringLiteral("globe"));
    // A refused save leaves the editor open with the name and folders untouched and the button
    // usable, so the user can try again.
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.name(), QStringLiteral(" 新项目 "));
    EXPECT_EQ(editor.folders().size(), 2);
    EXPECT_TRUE(editor.saveButton()->isEnabled());

    answer = true;
    editor.save();
    uitest::settle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST(ProjectEditorTest, SaveWaitsWithTheButtonDisabled)
{
    int calls = 0;
    ProjectEditor::Callbacks callbacks;
    callbacks.save = [&](QString, QList<StoredUrl>, QString) -> QCoro::Task<bool> {
        ++calls;
        // The pause keeps the save unfinished while the test looks at the waiting state.
        co_await async::sleep(std::chrono::milliseconds(200));
        co_return true;
    };
    ProjectEditor editor(ProjectEditorMode::create(), callbacks, SkinPalette::classic());
    editor.show();
    editor.setName(QStringLiteral("一"));
    editor.save();
    // Read without handling any event, so save() has to set this state before it first waits; that
    // is also what makes the second call below do nothing.
    EXPECT_TRUE(editor.isSaving());
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    editor.save();  // a second Return
    waitFor([&] { return !editor.isSaving(); });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST_F(ChatLayoutTest, SurfaceSendsTypingAndControlKeys)
{
    const auto session = terminals.open(folder, std::nullopt, QStringLiteral("/bin/sh"), {});
    TerminalSurface surface(session);
    surface.show();
    // The event's text is a whole command although its key is a single letter, so the surface must
    // send the text and not the key. The shell drops the empty quotes, so "zz" can come only from
    // the command's output and not from the echo of the typing.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("echo z''z"));
    QCoreApplication::sendEvent(&surface, &letter);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(&surface, &enter);
    ASSERT_TRUE(waitFor([&] { return session->recentOutput().contains(QStringLiteral("zz")); }));

    QKeyEvent sleep(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("sleep 100\r"));
    QCoreApplication::sendEvent(&surface, &sleep);
    // A shell with job control gives a command its own process group in the foreground. Waiting
    // until that group differs from the shell's makes sure the interrupt below reaches the running
    // sleep and not an idle prompt.
    ASSERT_TRUE(waitFor([&] {
        const pid_t group = ::tcgetpgrp(session->engine().masterFd());
        return group > 0 && group != session->engine().pid();
    }));
    // The event carries no text, so the surface has to work out the control character from the key
    // and the modifier.
    QKeyEvent interrupt(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QString());
    QCoreApplication::sendEvent(&surface, &interrupt);
    // The shell takes the foreground back once the sleep has been interrupted, long before its 100
    // seconds are over. The shell itself must survive the interrupt.
    EXPECT_TRUE(waitFor([&] { return ::tcgetpgrp(session->engine().masterFd()) == session->engine().pid(); }));
    EXPECT_FALSE(session->finished());
}

}  // namespace
