// The working-folder and shell branch end to end over temporary folders.
#include "ToolTestSupport.h"

#include "base/Json.h"
#include "projects/process/ProjectCommandFailure.h"
#include "store/RunStatus.h"

using namespace tooltest;

namespace {

// Drives the folder-binding, command, background-task, terminal and saved-command tools through
// the fixture's dispatcher, with real shell commands in temporary folders. A test scripts the
// user's replies in `approvals.answers`, makes a call, then compares the returned or thrown text,
// the recorded `approvals.cards`, the run's steps and the stored operation. The turn, workspace
// history, terminal map and card list belong to the fixture and carry over from call to call
// within a test, so the order of calls matters. The helpers build command arguments, a second
// folder next to the project folder, and saved commands in the history.
class ShellToolsTest : public ToolFixture {
protected:
    // The background keys are left out entirely for a foreground call instead of being sent as
    // false, so those tests also cover how the tool treats a missing `background`.
    QJsonObject command(const QString& text, const QString& cwd, bool background = false) const
    {
        QJsonObject arguments{{QStringLiteral("command"), text}, {QStringLiteral("cwd"), cwd}};
        if (background) {
            arguments.insert(QStringLiteral("background"), true);
            // Milliseconds. Short enough that `sleep 30` is still running when the call returns,
            // long enough for `exit 4` to have ended; the background test relies on both outcomes.
            arguments.insert(QStringLiteral("wait_ms"), 300);
        }
        return arguments;
    }
    // Gives a sibling of the project folder: `/tmp/x/project` becomes `/tmp/x/project-outside`.
    // The two paths share a string prefix although neither contains the other, so a root check
    // that compared bare prefixes would wrongly take this one as inside.
    QString outside() const
    {
        const QString path = folder + QStringLiteral("-outside");
        // An existing folder is no error for `mkpath`, so a test may call this helper repeatedly
        // and get the same path.
        QDir().mkpath(path);
        return path;
    }
    // Stores the command in the workspace history and returns a copy, whose fresh random id is
    // what a test passes to `run_saved_project_command`.
    SavedProjectCommand saveCommand(const QString& title, const QString& line, const QString& directory)
    {
        SavedProjectCommand saved;
        saved.id = QUuid::createUuid();
        saved.directory = StoredUrl::fromLocalPath(directory, true);
        saved.title = title;
        saved.command = line;
        workspace->modifyHistory([&](History& history) {
            // The list in the history is optional. The first call starts from an empty list and
            // later calls extend it, so three saves leave three entries in the order they were
            // made.
            QList<SavedProjectCommand> list = history.projectCommands.value_or(QList<SavedProjectCommand>{});
            list.append(saved);
            history.projectCommands = list;
        });
        return saved;
    }
};

TEST_F(ShellToolsTest, BindingAFolderUpdatesTheTurnTheConversationAndTheSavedHistory)
{
    // The workspace-wide folder follows a binding when the bound conversation is the selected one.
    // Without this line `history().directory` would stay empty, as the next test shows.
    workspace->setSelected(conversation);
    const QString other = outside();
    // The project folder starts in second place. Binding it has to turn {other, folder} into
    // {folder, other}: moved to the front, not added twice, and the other root kept.
    turn.roots = {other, folder};
    approvals.answers = {QStringLiteral("yes")};
    const QString result = invoke(QStringLiteral("bind_project_directory"), {{QStringLiteral("path"), folder}}, Access::scoped);
    // Just the start is compared, up to the blank line; whatever text follows it is not fixed by
    // this test.
    EXPECT_TRUE(result.startsWith(QStringLiteral("已将当前对话的工作目录绑定为：") + folder + QStringLiteral("\n\n")));
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("绑定项目工作目录"));
    EXPECT_EQ(approvals.cards[0].target, folder);
    EXPECT_EQ(turn.directory, std::optional(folder));
    EXPECT_EQ(turn.roots, (QStringList{folder, other}));
    const StoredUrl url = StoredUrl::fromLocalPath(folder, true);
    EXPECT_EQ(workspace->history().conversation(conversation)->projectFolder, std::optional(url));
    EXPECT_EQ(workspace->history().directory, std::optional(url));
    // Looks at the file on disk, so a binding that was changed in memory alone would fail here.
    EXPECT_TRUE(readFile(workspace->historyFile()).contains(url.text().toUtf8()));
    EXPECT_EQ(run().steps.last(), QStringLiteral("已绑定工作目录 project"));
}

TEST_F(ShellToolsTest, BindingForAnotherThanTheSelectedConversationKeepsTheWorkspaceFolder)
{
    workspace->setSelected(std::nullopt);
    // This binding also sets up the second half: the declined call below must leave exactly this
    // folder in the turn and in the conversation.
    invoke(QStringLiteral("bind_project_directory"), {{QStringLiteral("path"), folder}}, Access::full);
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_EQ(workspace->history().directory, std::nullopt);

    // Declined: nothing of the turn or the conversation changes.
    approvals.answers = {QStringLiteral("no")};
    // A refusal arrives as an exception, not as result text. The path differs from the bound one,
    // so a change made before the answer would show in the checks that follow.
    EXPECT_THROW(invoke(QStringLiteral("bind_project_directory"), {{QStringLiteral("path"), outside()}}, Access::ask),
                 ApprovalDeclined);
    EXPECT_EQ(turn.directory, std::optional(folder));
    EXPECT_EQ(workspace->history().conversation(conversation)->projectFolder,
              std::optional(StoredUrl::fromLocalPath(folder, true)));
}

// Runs one call per row and uses the card's title to tell which rule decided. `sudo true` in the
// background under ask mode qualifies for the sensitive, the background and the ordinary card, yet
// exactly one appears: the sensitive one, since that rule is applied first.
TEST_F(ShellToolsTest, RunCommandAsksInTheOrderOfTheRules)
{
    // The same file lies in both folders, so `cat f.txt` is equally valid in each and the two
    // scoped rows differ by working folder alone.
    writeFile(folder + QStringLiteral("/f.txt"), "content\n");
    writeFile(outside() + QStringLiteral("/f.txt"), "content\n");
    turn.roots = {folder};
    struct Row {
        const char* name;
        Access mode;
        QString command;
        bool outsideRoots;
        bool background;
        const char* card;  // empty: runs without asking
        // Also marks the row as risky, which selects the scripted answer, the expected outcome and
        // the layout of the card's target.
        bool explicitChoice;
    };
    const Row rows[] = {
        {"ask: any foreground command", Access::ask, QStringLiteral("cat f.txt"), false, false, "运行本机命令", false},
        {"scoped: read-only diagnostic in a root", Access::scoped, QStringLiteral("cat f.txt"), false, false, "", false},
        {"scoped: the same outside the roots", Access::scoped, QStringLiteral("cat f.txt"), true, false, "运行本机命令", false},
        {"scoped: a command that writes", Access::scoped, QStringLiteral("touch made"), false, false, "运行本机命令", false},
        {"scoped: the diagnostic in the background", Access::scoped, QStringLiteral("cat f.txt"), false, true, "启动后台开发服务", false},
        {"full: no card", Access::full, QStringLiteral("touch made"), false, false, "", false},
        {"full: a risky command asks with explicit choice", Access::full, QStringLiteral("sudo true"), false, false,
         "确认执行敏感或线上命令（请求管理员权限 (sudo)）", true},
        {"ask: a risky background command asks once", Access::ask, QStringLiteral("sudo true"), false, true,
         "确认执行敏感或线上命令（请求管理员权限 (sudo)）", true},
    };
    for (const Row& row : rows) {
        // Cards pile up in the fixture, so without clearing, the size check of a later row would
        // count earlier rows' cards too.
        approvals.cards.clear();
        const bool risky = row.explicitChoice;
        // Risky rows are declined so that `sudo true` is not executed on the machine running the
        // tests. For rows that expect no card the answer simply goes unused.
        approvals.answers = {risky ? QStringLiteral("no") : QStringLiteral("yes")};
        const QString cwd = row.outsideRoots ? outside() : folder;
        const QString message = thrownMessage([&] { invoke(QStringLiteral("run_command"), command(row.command, cwd, row.background), row.mode); });
        if (risky)
            EXPECT_TRUE(message.startsWith(QStringLiteral("你已拒绝"))) << row.name;
        else
            EXPECT_EQ(message, QStringLiteral("(none)")) << row.name;
        // Tests the first character: an empty string stands for no card at all.
        if (*row.card) {
            ASSERT_EQ(approvals.cards.size(), 1) << row.name;
            EXPECT_EQ(approvals.cards[0].action, QString::fromUtf8(row.card)) << row.name;
            EXPECT_EQ(approvals.cards[0].explicitChoice, row.explicitChoice) << row.name;
            // A risky card labels its second line. `cat f.txt` gives the folder line followed by
            // `cat f.txt`, while `sudo true` gives the folder line followed by `命令：sudo true`.
            EXPECT_EQ(approvals.cards[0].target, QStringLiteral("工作目录：") + cwd + (risky ? QStringLiteral("\n命令：") : QStringLiteral("\n")) + row.command) << row.name;
        } else {
            EXPECT_TRUE(approvals.cards.isEmpty()) << row.name;
        }
    }
}

TEST_F(ShellToolsTest, AForegroundCommandReportsEveryExitStatusAndFillsTheStep)
{
    // A non-zero exit is an ordinary result for the model to read, not an exception. The failure
    // is recorded in the operation's state and in the step instead.
    const QString result = invoke(QStringLiteral("run_command"), command(QStringLiteral("echo out; exit 2"), folder), Access::full);
    EXPECT_EQ(result, QStringLiteral("退出码 2\nout\n"));
    const std::optional<ChatOperation> op = operation();
    EXPECT_EQ(op->isShell, true);
    EXPECT_EQ(op->title, QStringLiteral("执行终端命令"));
    EXPECT_EQ(op->exitCode, 2);
    EXPECT_EQ(op->state, ChatOperation::State::failed);
    EXPECT_EQ(run().steps.last(), QStringLiteral("命令退出码 2"));

    // The text `password=` in the command is enough to hide both sides: the command line in the
    // detail and the output, which would repeat the same text.
    invoke(QStringLiteral("run_command"), command(QStringLiteral("echo password=hunter2"), folder), Access::full);
    EXPECT_EQ(operation()->detail, QStringLiteral("命令参数已隐藏"));
    EXPECT_EQ(operation()->outputPreview, CompactText(QStringLiteral("命令输出已隐藏")));

    // Spaces and a newline are not an empty string, so the tool has to look past whitespace to
    // refuse this.
    EXPECT_EQ(thrownMessage([&] { invoke(QStringLiteral("run_command"), command(QStringLiteral(" \n "), folder), Access::full); }),
              QStringLiteral("请提供有效的非空 shell 命令。"));
}

TEST_F(ShellToolsTest, BackgroundCommandsStartAndAreManaged)
{
    const QString started =
        invoke(QStringLiteral("run_command"), command(QStringLiteral("echo started; sleep 30"), folder, true), Access::full);
    // Fatal on failure, because the id is cut out of this text by position in the next statement.
    ASSERT_TRUE(started.startsWith(QStringLiteral("已启动后台任务 bg-")));
    // Skips the fixed prefix and takes 11 characters, `bg-` plus eight more. A different id length
    // would have to be changed here as well.
    const QString id = started.mid(QStringLiteral("已启动后台任务 ").size(), 11);
    EXPECT_EQ(operation()->title, QStringLiteral("启动后台服务"));
    // No exit code yet: the call returned after its wait while `sleep 30` was still going.
    EXPECT_EQ(operation()->exitCode, std::nullopt);
    EXPECT_TRUE(operation()->outputPreview.value_or(QString()).toString().contains(u"started"));
    EXPECT_EQ(run().steps.last(), QStringLiteral("已启动后台服务"));

    EXPECT_TRUE(invoke(QStringLiteral("manage_background_command"), {}, Access::ask).contains(id));
    EXPECT_TRUE(invoke(QStringLiteral("manage_background_command"), {{QStringLiteral("task_id"), id}}, Access::ask)
                    .contains(QStringLiteral("状态：运行中")));
    // Action names are case-sensitive. The refused `Stop` leaves the task running, so the
    // lowercase `stop` below still has something to end.
    EXPECT_EQ(thrownMessage([&] { invoke(QStringLiteral("manage_background_command"), {{QStringLiteral("action"), QStringLiteral("Stop")}}, Access::ask); }),
              QStringLiteral("不支持的后台任务操作：Stop"));
    EXPECT_TRUE(invoke(QStringLiteral("manage_background_command"),
                       {{QStringLiteral("action"), QStringLiteral("stop")}, {QStringLiteral("task_id"), id}}, Access::ask)
                    .startsWith(QStringLiteral("已停止后台任务 ") + id));
    // Listing, querying and stopping all ran in ask mode, so an empty card list shows that
    // managing a task needs no approval. The start used full access and adds no card either.
    EXPECT_TRUE(approvals.cards.isEmpty());

    // A background command that ends within the wait leaves its exit status.
    invoke(QStringLiteral("run_command"), command(QStringLiteral("exit 4"), folder, true), Access::full);
    EXPECT_EQ(operation()->exitCode, 4);
    EXPECT_EQ(operation()->state, ChatOperation::State::failed);
}

TEST_F(ShellToolsTest, TerminalOutputOfThisConversationsTerminal)
{
    const QString missing = QStringLiteral("本次对话还没有终端输出。可以在聊天菜单选择「显示或隐藏终端」。");
    // Not offered without a folder; listed anyway, the branch refuses.
    ToolRequest unbound = request(QStringLiteral("read_terminal_output"), {}, Access::full);
    EXPECT_FALSE(unbound.offered.contains(unbound.name));
    // Gets the name past the dispatcher's offered check. Otherwise its general unsupported-tool
    // message would come back in place of the terminal tool's own.
    unbound.offered.insert(unbound.name);
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(dispatcher->invoke(unbound, turn, context)); }), missing);
    turn.directory = folder;
    EXPECT_EQ(thrownMessage([&] { invoke(QStringLiteral("read_terminal_output"), {}, Access::full); }), missing);
    // Terminals are keyed by folder and conversation together. Here the conversation matches and
    // the folder does not, which still counts as having no terminal.
    terminals.sessions[{outside(), conversation}] = std::make_shared<FakeTerminal>(QStringLiteral("elsewhere"));
    EXPECT_EQ(thrownMessage([&] { invoke(QStringLiteral("read_terminal_output"), {}, Access::full); }), missing);

    auto terminal = std::make_shared<FakeTerminal>(QString());
    terminals.sessions[{folder, conversation}] = terminal;
    EXPECT_EQ(invoke(QStringLiteral("read_terminal_output"), {}, Access::scoped), QStringLiteral("终端当前没有输出。"));
    // Changes the text inside the same terminal object, so the session stays the one already
    // registered.
    terminal->text = QStringLiteral("$ make\nok");
    // One answer for the read just below and one for the read whose terminal is swapped.
    approvals.answers = {QStringLiteral("yes"), QStringLiteral("yes")};
    EXPECT_EQ(invoke(QStringLiteral("read_terminal_output"), {}, Access::ask), QStringLiteral("$ make\nok"));
    EXPECT_EQ(approvals.cards.last().action, QStringLiteral("读取本对话的终端输出并发送给模型"));
    EXPECT_EQ(run().steps.last(), QStringLiteral("已读取本对话的终端输出"));

    // Replaced while the card was open.
    approvals.onCard = [&] { terminals.sessions[{folder, conversation}] = std::make_shared<FakeTerminal>(QStringLiteral("new")); };
    // The user does answer yes, but the approval was for the terminal that was there when the card
    // opened. The call therefore fails and returns neither the old text nor `new`.
    EXPECT_EQ(thrownMessage([&] { invoke(QStringLiteral("read_terminal_output"), {}, Access::ask); }),
              QStringLiteral("终端会话已改变，请重新读取。"));
}

TEST_F(ShellToolsTest, SavedCommandsRunInTheirFolderOnly)
{
    const SavedProjectCommand build = saveCommand(QStringLiteral("构建"), QStringLiteral("echo hi; exit 3"), folder);
    const SavedProjectCommand ok = saveCommand(QStringLiteral("列出"), QStringLiteral("echo fine"), folder);
    const SavedProjectCommand elsewhere = saveCommand(QStringLiteral("别处"), QStringLiteral("echo no"), outside());
    turn.directory = folder;
    const QString missing = QStringLiteral("项目命令已移除或当前目录已改变。");

    approvals.answers = {QStringLiteral("yes")};
    try {
        // Unlike `run_command`, which returns a non-zero exit as text, a saved command that fails
        // throws.
        invoke(QStringLiteral("run_saved_project_command"), {{QStringLiteral("id"), json::idString(build.id)}}, Access::scoped);
        ADD_FAILURE() << "a failing saved command is an error";
    } catch (const ProjectCommandFailure& failure) {
        // The message is the title's failure sentence followed by the same report a plain command
        // gives: `退出码 3`, then the output `hi`.
        EXPECT_EQ(failure.message(), QStringLiteral("构建未成功。\n退出码 3\nhi\n"));
    }
    EXPECT_EQ(approvals.cards.last().action, QStringLiteral("运行「构建」"));
    EXPECT_EQ(approvals.cards.last().target, folder + QStringLiteral("\necho hi; exit 3"));
    EXPECT_EQ(run().steps.last(), QStringLiteral("构建 · 退出码 3"));
    EXPECT_EQ(operation()->title, QStringLiteral("构建"));

    EXPECT_EQ(invoke(QStringLiteral("run_saved_project_command"), {{QStringLiteral("id"), json::idString(ok.id)}}, Access::full),
              QStringLiteral("退出码 0\nfine\n"));
    // Two ids that must not match: a valid one in lower case, since ids are compared exactly, and
    // a stored one whose folder is not the turn's. Both give the same message, so the reply does
    // not reveal that the second exists.
    for (const QString& id : {json::idString(ok.id).toLower(), json::idString(elsewhere.id)}) {
        EXPECT_EQ(thrownMessage([&] { invoke(QStringLiteral("run_saved_project_command"), {{QStringLiteral("id"), id}}, Access::full); }),
                  missing);
    }
}

}  // namespace
