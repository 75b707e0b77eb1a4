/*
 * Checks the project and MCP commands a user can type, such as building or deploying the current
 * project, which are answered locally without a model request. A test writes a small npm project
 * into a temporary folder, starts a turn that points at it and lets answerAll accept or decline
 * the approval cards. It then compares the cards with the run's status, reply, operations and
 * checkpoints. The MCP checks follow the same path with servers saved through the fixture's
 * MCPTools. Tests that run npm are skipped where it is not installed.
 */
#include "base/Async.h"
#include "LocalWorkScenario.h"

#include "mcp/MCPTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace turntest;

namespace {

// QStringLiteral needs a string literal, so the macro has to be defined by the build as a quoted
// path.
QString serversDir() { return QStringLiteral(TAMSEL_MCP_SERVERS_DIR); }
QString everything() { return serversDir() + QStringLiteral("/node_modules/.bin/mcp-server-everything"); }

// An npm project whose scripts print what they did (build may wait first).
QString writeProject(const QTemporaryDir& folder, const QString& buildScript)
{
    QFile file(folder.filePath(QStringLiteral("package.json")));
    file.open(QIODevice::WriteOnly);
    // buildScript goes into the JSON text as it is, so the caller has to escape quotes and
    // backslashes for JSON itself. The deploy script is the same in every project written here.
    const QString json = QStringLiteral(R"({"name":"fixture","version":"1.0.0","scripts":{"build":"%1",)"
                                        R"("deploy":"node -e \"console.log('shipped')\""}})")
                             .arg(buildScript);
    file.write(json.toUtf8());
    return folder.path();
}

class LocalProjectCommands : public LocalWorkScenario {
public:
    std::unique_ptr<MCPTools> mcp;

    void SetUp() override
    {
        LocalWorkScenario::SetUp();
        // Needs the home and keychain that the base class has set up. The services get a plain
        // pointer to it, which is set before install() runs.
        mcp = std::make_unique<MCPTools>(home.defaults(), keychain);
        services.mcp = mcp.get();
        install();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the services still hold the plain pointer to mcp, so the base
        // class is taken down first and mcp is freed after it.
        LocalWorkScenario::TearDown();
        mcp.reset();
    }

    // Without a folder the turn stays as turnFor made it.
    QueuedTurn inFolder(const QUuid& id, const QString& text, const std::optional<QString>& folder) const
    {
        QueuedTurn turn = turnFor(id, text);
        if (folder)
            turn.directory = StoredUrl::fromLocalPath(*folder, true);
        return turn;
    }
    static bool npmMissing() { return QStandardPaths::findExecutable(QStringLiteral("npm")).isEmpty(); }
};

TEST_F(LocalProjectCommands, BuildsAnNpmProjectAndKeepsTheStep)
{
    if (npmMissing())
        GTEST_SKIP() << "npm is not installed";
    QTemporaryDir folder;
    // The escapes are undone in layers. C++ turns \\\\n into \\n, JSON turns that into \n, and
    // node prints it as a line break, so the build prints three lines: built fixture, ----- and #
    // done. The last two would be a rule and a heading if the reply were read as Markdown.
    writeProject(folder, QStringLiteral("node -e \\\"console.log('built fixture\\\\n-----\\\\n# done')\\\""));
    const QUuid id = newConversation();
    ASSERT_TRUE(startRun(inFolder(id, QStringLiteral("构建当前项目"), folder.path())));
    EXPECT_TRUE(answerAll(id, true, 60000).isEmpty());  // tools on, full access: no card
    const ::Run* run = latestRun(id);
    EXPECT_EQ(run->status, runstatus::completed);
    ASSERT_EQ(replies(id).size(), 1);
    const Message reply = replies(id)[0];
    EXPECT_TRUE(reply.text.toString().startsWith(QStringLiteral("构建项目成功。\n退出码 0\n"))) << reply.text.toString().toStdString();
    EXPECT_TRUE(reply.text.toString().contains(QStringLiteral("built fixture")));
    // The output stands verbatim in a code block: its dashes are no rule, its hash no heading.
    const QString shown = reply.text.toString();
    // The fence has to open before the first output and, by the endsWith check below, close at the
    // very end, so that no output falls outside the block.
    const qsizetype open = shown.indexOf(QStringLiteral("\n```\n"));
    ASSERT_GE(open, 0) << shown.toStdString();
    EXPECT_LT(open, shown.indexOf(QStringLiteral("built fixture")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\n-----\n# done")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\n```"))) << shown.toStdString();
    EXPECT_EQ(reply.model, localanswers::responder);

    // The same build is kept twice: as an operation with the command and exit code, and as a
    // checkpoint with its kind and outcome.
    ASSERT_TRUE(run->operations && run->operations->size() == 1);
    const ChatOperation& step = run->operations->first();
    EXPECT_EQ(step.exitCode, 0);
    EXPECT_TRUE(step.isShell);
    EXPECT_TRUE(step.detail.contains(QStringLiteral("npm run build"))) << step.detail.toStdString();
    ASSERT_TRUE(run->checkpoints() && run->checkpoints()->size() == 1);
    EXPECT_EQ(run->checkpoints()->first().kind, TaskCheckpoint::Kind::build);
    EXPECT_EQ(run->checkpoints()->first().outcome, TaskCheckpoint::Outcome::succeeded);

    // The next progress question reports that build.
    ASSERT_TRUE(startRun(turnFor(id, QStringLiteral("上次做到哪了"))));
    answerAll(id);
    EXPECT_NE(replies(id)[0].text, QStringLiteral("当前对话的上一项任务没有可查看的工程操作记录。"));
    // Neither the build nor the progress question asked the model anything.
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(LocalProjectCommands, ProjectCommandsAskUnlessToolsAreOnForTheTurn)
{
    if (npmMissing())
        GTEST_SKIP() << "npm is not installed";
    QTemporaryDir folder;
    writeProject(folder, QStringLiteral("node -e 0"));
    struct Row {
        const char* name;
        QString text;
        bool turnTools;
        bool workspaceTools;
        Access access;
        QList<std::pair<QString, bool>> cards;  // action and explicit choice, in order
        QString replyStart;
    };
    // The card that asks to enable project tools for this one turn.
    const QString enable = QStringLiteral("本次启用项目工具？");
    // Tools count as on only if both the turn and the workspace allow them; otherwise the enabling
    // card comes first. Once it is accepted, a build under full access needs nothing more, giving
    // one card, while a deploy still asks for itself, giving two. In the ask mode the build's own
    // card appears, without an explicit choice.
    const Row rows[] = {
        {"build, turn tools off", QStringLiteral("构建当前项目"), false, true, Access::full, {{enable, true}},
         QStringLiteral("构建项目成功。")},
        {"build, workspace tools off", QStringLiteral("构建当前项目"), true, false, Access::full, {{enable, true}},
         QStringLiteral("构建项目成功。")},
        {"build in the ask mode", QStringLiteral("构建当前项目"), true, true, Access::ask,
         {{QStringLiteral("构建项目"), false}}, QStringLiteral("构建项目成功。")},
        // Deploy asks with an explicit choice even under full access.
        {"deploy", QStringLiteral("部署当前项目"), true, true, Access::full,
         {{QStringLiteral("执行项目部署脚本"), true}}, QStringLiteral("部署脚本执行成功。")},
        {"deploy, turn tools off", QStringLiteral("部署当前项目"), false, true, Access::full,
         {{enable, true}, {QStringLiteral("执行项目部署脚本"), true}}, QStringLiteral("部署脚本执行成功。")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        workspace->setAccess(row.access);
        workspace->setToolsEnabled(row.workspaceTools);
        // A new conversation for each row keeps the cards and replies of earlier rows out of the
        // comparison.
        const QUuid id = newConversation();
        QueuedTurn turn = inFolder(id, row.text, folder.path());
        turn.useTools = row.turnTools;
        ASSERT_TRUE(startRun(turn));
        const QList<Approval> cards = answerAll(id, true, 60000);
        // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
        ASSERT_EQ(cards.size(), row.cards.size());
        for (qsizetype i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(cards[i].action, row.cards[i].first);
            EXPECT_EQ(cards[i].explicitChoice, row.cards[i].second);
        }
        // With either switch off, the first card is the enabling one, and it names the folder the
        // command will work in.
        if (!row.turnTools || !row.workspaceTools)
            EXPECT_EQ(cards[0].target, folder.path());
        ASSERT_FALSE(replies(id).isEmpty());
        EXPECT_TRUE(replies(id).last().text.toString().startsWith(row.replyStart)) << replies(id).last().text.toString().toStdString();
    }
}

TEST_F(LocalProjectCommands, ADeclinedDeployFinishesItsCheckpointAsDeclined)
{
    if (npmMissing())
        GTEST_SKIP() << "npm is not installed";
    QTemporaryDir folder;
    writeProject(folder, QStringLiteral("node -e 0"));
    const QUuid id = newConversation();
    ASSERT_TRUE(startRun(inFolder(id, QStringLiteral("部署当前项目"), folder.path())));
    // The turn keeps its default tools, so the single card is the deploy's own and not the
    // enabling one. Declining it ends the run as declined.
    EXPECT_EQ(answerAll(id, false).size(), 1);
    const ::Run* run = latestRun(id);
    EXPECT_EQ(run->status, runstatus::declined);
    ASSERT_TRUE(run->checkpoints() && run->checkpoints()->size() == 1);
    EXPECT_EQ(run->checkpoints()->first().outcome, TaskCheckpoint::Outcome::declined);
    // The step is on record even though the user refused it.
    ASSERT_TRUE(run->operations && run->operations->size() == 1);
}

TEST_F(LocalProjectCommands, AStopMidBuildLeavesTheCheckpointUnfinished)
{
    if (npmMissing())
        GTEST_SKIP() << "npm is not installed";
    QTemporaryDir folder;
    // The timer keeps node alive for 60000 ms, so the build cannot finish by itself before the
    // stop arrives.
    writeProject(folder, QStringLiteral("node -e \\\"setTimeout(() => {}, 60000)\\\""));
    const QUuid id = newConversation();
    ASSERT_TRUE(startRun(inFolder(id, QStringLiteral("构建当前项目"), folder.path())));
    // Stopped once the command runs.
    ASSERT_TRUE(pumpUntil([&] {
        // The operation is optional, as there may be none yet while the run starts up. A shell
        // step is the sign that the build command has been reached.
        const std::optional<ChatOperation> step = workspace->sessions().shown().runOperation();
        return step && step->isShell;
    }));
    // The step can be visible before its process is fully up; the short wait lets the stop hit a
    // running command.
    pumpFor(300);
    turns->stop();
    ASSERT_TRUE(settle(id));
    const ::Run* run = latestRun(id);
    EXPECT_EQ(run->status, runstatus::stopped);
    ASSERT_TRUE(run->checkpoints() && run->checkpoints()->size() == 1);
    // The two records end differently: the checkpoint stays awaiting, since the build reached no
    // outcome, while the operation is closed as interrupted. No reply is written for it either.
    EXPECT_EQ(run->checkpoints()->first().outcome, TaskCheckpoint::Outcome::awaiting);
    // The step is closed all the same.
    ASSERT_TRUE(run->operations && run->operations->size() == 1);
    EXPECT_EQ(run->operations->first().state, ChatOperation::State::interrupted);
    EXPECT_TRUE(replies(id).isEmpty());
}

TEST_F(LocalProjectCommands, MissingFoldersFailBeforeAnythingRuns)
{
    const struct {
        const char* name;
        QString text;
        QString failure;
    } rows[] = {
        {"build", QStringLiteral("构建当前项目"),
         QStringLiteral("这条对话还没有工作目录。请在项目中打开对话或为当前对话选择项目文件夹，再执行构建项目。")},
        {"deploy", QStringLiteral("部署当前项目"),
         QStringLiteral("这条对话还没有工作目录。请在项目中打开对话或为当前对话选择项目文件夹，再执行执行项目部署脚本。")},
        {"overview", QStringLiteral("查看项目概况"), QStringLiteral("当前对话没有项目目录，请先选择项目文件夹。")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QUuid id = newConversation();
        ASSERT_TRUE(startRun(turnFor(id, row.text)));
        // The missing folder is noticed before any approval, so the user is not asked about a
        // command that could not run.
        EXPECT_TRUE(answerAll(id).isEmpty());
        const ::Run* run = latestRun(id);
        EXPECT_EQ(run->status, runstatus::failed);
        // Accepts both a missing list and an empty one, here and for the checkpoints.
        EXPECT_FALSE(run->operations && !run->operations->isEmpty());
        EXPECT_FALSE(run->checkpoints() && !run->checkpoints()->isEmpty());
        ASSERT_EQ(replies(id).size(), 1);
        EXPECT_EQ(replies(id)[0].text, row.failure);
    }
}

TEST_F(LocalProjectCommands, TheOverviewReadsEveryFolderOnce)
{
    QTemporaryDir working;
    QTemporaryDir other;
    writeProject(working, QStringLiteral("node -e 0"));
    const QUuid id = newConversation();
    QueuedTurn turn = inFolder(id, QStringLiteral("查看项目概况"), working.path());
    // The working folder is given twice, as the turn's directory and as a project folder, and the
    // count of 1 below proves that it is reported once. The other folder is empty and has to be
    // listed all the same.
    turn.projectDirectories = QList<StoredUrl>{StoredUrl::fromLocalPath(working.path(), true),
                                               StoredUrl::fromLocalPath(other.path(), true)};
    turn.useTools = false;
    ASSERT_TRUE(startRun(turn));
    const QList<Approval> cards = answerAll(id);
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].action, QStringLiteral("本次启用项目工具？"));
    // The overview spans several folders, so its enabling card names the command as the target,
    // where the build's card names a folder.
    EXPECT_EQ(cards[0].target, QStringLiteral("查看项目概况"));
    EXPECT_EQ(cards[0].icon, QStringLiteral("folder"));
    ASSERT_EQ(replies(id).size(), 1);
    const QString report = replies(id)[0].text;
    EXPECT_EQ(report.count(working.path()), 1) << report.toStdString();
    EXPECT_TRUE(report.contains(other.path())) << report.toStdString();

    // Project folders alone are enough.
    const QUuid second = newConversation();
    // This turn has no working directory and keeps tools on, so the overview has to run from the
    // project folder and without a card.
    QueuedTurn projects = turnFor(second, QStringLiteral("查看项目概况"));
    projects.projectDirectories = QList<StoredUrl>{StoredUrl::fromLocalPath(other.path(), true)};
    ASSERT_TRUE(startRun(projects));
    EXPECT_TRUE(answerAll(second).isEmpty());
    EXPECT_EQ(latestRun(second)->status, runstatus::completed);
}

TEST_F(LocalProjectCommands, TheMcpCheckAsksOnlyToStartLocalServers)
{
    // A remote server that nothing answers, on loopback.
    QTcpServer closed;
    // Listening without a port lets the system pick a free one. After the close nothing listens
    // there, so a connection attempt meets no server.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    async::runBlocking(mcp->save(std::nullopt, QStringLiteral("远端"), QStringLiteral("http://127.0.0.1:%1/mcp").arg(port), QString(), false));

    struct Row {
        const char* name;
        Access access;
        bool turnTools;
        bool card;
    };
    // Runs one MCP check and returns its report. It uses EXPECT throughout because a googletest
    // ASSERT returns without a value, which does not compile in a lambda returning QString. The
    // cards are therefore tested for emptiness before the first is read.
    auto check = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        workspace->setAccess(row.access);
        const QUuid id = newConversation();
        QueuedTurn turn = turnFor(id, QStringLiteral("检查MCP连接"));
        turn.useTools = row.turnTools;
        EXPECT_TRUE(startRun(turn));
        const QList<Approval> cards = answerAll(id, true, 60000);
        EXPECT_EQ(cards.size(), row.card ? 1 : 0);
        if (row.card && !cards.isEmpty()) {
            EXPECT_EQ(cards[0].action, QStringLiteral("启动已启用的本地 MCP 服务以检查连接？"));
            EXPECT_EQ(cards[0].target, QStringLiteral("Everything"));
            EXPECT_TRUE(cards[0].explicitChoice);
        }
        // A server that cannot be reached is a finding for the report, not a failure of the run,
        // so the check completes for the closed port too.
        EXPECT_EQ(latestRun(id)->status, runstatus::completed);
        // Without a reply the result is empty, and the caller's search for the server's name
        // fails.
        return replies(id).isEmpty() ? QString() : replies(id)[0].text.toString();
    };
    // Remote servers alone never ask.
    for (const Row& row : {Row{"remote, ask", Access::ask, true, false}, Row{"remote, tools off", Access::full, false, false}})
        EXPECT_TRUE(check(row).contains(QStringLiteral("远端")));
    // The status reads the settings only.
    const QUuid status = newConversation();
    EXPECT_TRUE(startRun(turnFor(status, QStringLiteral("MCP状态"))));
    EXPECT_TRUE(answerAll(status).isEmpty());
    ASSERT_EQ(replies(status).size(), 1);
    // Matches the report built straight from the saved configuration, and no card appears.
    EXPECT_EQ(replies(status)[0].text, mcp->configurationReport());

    // Placed after the remote and status parts, which need neither node nor the npm package, so
    // those are still checked where the rest is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() || !QFileInfo(everything()).isExecutable())
        GTEST_SKIP() << "the npm MCP servers are not installed in " << serversDir().toStdString();
    async::runBlocking(mcp->saveLocal(std::nullopt, QStringLiteral("Everything"), QUrl::fromLocalFile(everything()), {QStringLiteral("stdio")}));
    // A check starts the local server's process, so it needs consent in the ask mode or with the
    // turn's tools off. Only full access with tools on goes ahead without a card. The remote
    // server is still saved, yet the card's target names Everything alone.
    const Row rows[] = {
        {"local, ask", Access::ask, true, true},
        {"local, full access, turn tools off", Access::full, false, true},
        {"local, full access with tools", Access::full, true, false},
    };
    for (const Row& row : rows) {
        const QString report = check(row);
        EXPECT_TRUE(report.contains(QStringLiteral("Everything"))) << report.toStdString();
    }
}

}  // namespace
