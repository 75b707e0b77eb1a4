#include "LocalWorkScenario.h"

#include "turns/TerminalCommandTurn.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

using namespace turntest;

namespace {

class TerminalCommandTurn : public LocalWorkScenario {
public:
    QueuedTurn command(const QUuid& conversation, const QString& line) const
    {
        QueuedTurn turn = turnFor(conversation, QStringLiteral("/运行 ") + line);
        turn.command = line;
        return turn;
    }
};

TEST_F(TerminalCommandTurn, TheSwitchesDecideTheCard)
{
    install();
    struct Row {
        const char* name;
        bool turnTools;
        bool workspaceTools;
        Access access;
        QString card;  // empty: none
        bool explicitChoice;
    };
    const Row rows[] = {
        {"tools on, full access", true, true, Access::full, {}, false},
        {"tools on, ask", true, true, Access::ask, QStringLiteral("运行本机命令"), false},
        {"tools on, scoped", true, true, Access::scoped, QStringLiteral("运行本机命令"), false},
        {"turn tools off, full access", false, true, Access::full, QStringLiteral("允许本次使用终端？"), true},
        {"workspace tools off", true, false, Access::full, QStringLiteral("允许本次使用终端？"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        workspace->setAccess(row.access);
        workspace->setToolsEnabled(row.workspaceTools);
        const QUuid id = newConversation();
        QueuedTurn turn = command(id, QStringLiteral("printf ok"));
        turn.useTools = row.turnTools;
        ASSERT_TRUE(startRun(turn));
        const QList<Approval> cards = answerAll(id);
        if (row.card.isEmpty()) {
            EXPECT_TRUE(cards.isEmpty());
        } else {
            ASSERT_EQ(cards.size(), 1);
            EXPECT_EQ(cards[0].action, row.card);
            EXPECT_EQ(cards[0].target, QStringLiteral("printf ok"));
            EXPECT_EQ(cards[0].icon, QStringLiteral("terminal"));
            EXPECT_EQ(cards[0].explicitChoice, row.explicitChoice);
        }
        const QList<Message> answers = replies(id);
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers[0].text, QStringLiteral("退出码 0\nok"));
        EXPECT_EQ(answers[0].model, terminalcommandturn::responder);
        EXPECT_EQ(latestRun(id)->status, runstatus::completed);
    }
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(TerminalCommandTurn, TheComposerPrefixRunsTheRestAsTheCommand)
{
    install();
    const QUuid id = newConversation();
    type(QStringLiteral("/运行 printf ok"));
    ASSERT_TRUE(async::runBlocking(turns->submit()));
    EXPECT_TRUE(answerAll(id).isEmpty());
    ASSERT_EQ(replies(id).size(), 1);
    EXPECT_EQ(replies(id)[0].text, QStringLiteral("退出码 0\nok"));
    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(TerminalCommandTurn, RunsInTheTurnFolderElseHomeAndRecordsTheStep)
{
    install();
    QTemporaryDir folder;
    const struct {
        const char* name;
        std::optional<StoredUrl> directory;
        QString expected;
    } rows[] = {
        {"no folder", std::nullopt, QDir::homePath()},
        {"the turn's folder", StoredUrl::fromLocalPath(folder.path(), true), folder.path()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QUuid id = newConversation();
        QueuedTurn turn = command(id, QStringLiteral("pwd"));
        turn.directory = row.directory;
        ASSERT_TRUE(startRun(turn));
        answerAll(id);
        ASSERT_EQ(replies(id).size(), 1);
        EXPECT_EQ(replies(id)[0].text.toString().trimmed(), QStringLiteral("退出码 0\n") + QDir(row.expected).canonicalPath());
        const ::Run* run = latestRun(id);
        ASSERT_TRUE(run->operations && run->operations->size() == 1);
        EXPECT_EQ(run->operations->first().exitCode, 0);
        EXPECT_EQ(run->operations->first().isShell, true);
    }
}

TEST_F(TerminalCommandTurn, ANonZeroStatusKeepsTheOutputAndFailsTheRun)
{
    install();
    const QUuid id = newConversation();
    ASSERT_TRUE(startRun(command(id, QStringLiteral("echo half; exit 2"))));
    answerAll(id);
    const QList<Message> answers = replies(id);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].text.toString().trimmed(), QStringLiteral("退出码 2\nhalf"));
    EXPECT_EQ(answers[1].text, QStringLiteral("命令退出码为 2。"));
    EXPECT_EQ(latestRun(id)->status, runstatus::failed);
}

TEST_F(TerminalCommandTurn, ADeclinedCardRunsNothing)
{
    install();
    workspace->setAccess(Access::ask);
    QTemporaryDir folder;
    const QUuid id = newConversation();
    QueuedTurn turn = command(id, QStringLiteral("touch made"));
    turn.directory = StoredUrl::fromLocalPath(folder.path(), true);
    ASSERT_TRUE(startRun(turn));
    EXPECT_EQ(answerAll(id, false).size(), 1);
    EXPECT_EQ(latestRun(id)->status, runstatus::declined);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("made"))));
    ASSERT_EQ(replies(id).size(), 1);
    EXPECT_EQ(replies(id)[0].text, QStringLiteral("你已拒绝「运行本机命令」，任务已停止。"));
}

TEST_F(TerminalCommandTurn, ATimeOutKillsTheWholeGroup)
{
    services.terminalTimeoutSeconds = 1;
    install();
    QTemporaryDir folder;
    const QUuid id = newConversation();
    // A child in the background of the shell, in the same group.
    QueuedTurn turn = command(id, QStringLiteral("sleep 60 & echo $! > child.pid; wait"));
    turn.directory = StoredUrl::fromLocalPath(folder.path(), true);
    ASSERT_TRUE(startRun(turn));
    answerAll(id);
    EXPECT_EQ(latestRun(id)->status, runstatus::failed);
    ASSERT_FALSE(replies(id).isEmpty());
    EXPECT_EQ(replies(id).last().text, QStringLiteral("命令执行超时。"));

    QFile file(folder.filePath(QStringLiteral("child.pid")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = file.readAll().trimmed().toInt();
    ASSERT_GT(child, 0);
    // Gone, or at most a zombie waiting for its reaper.
    EXPECT_TRUE(pumpUntil(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            return close > 0 && line.mid(close + 2, 1) == "Z";
        },
        5000));
}

TEST_F(TerminalCommandTurn, CredentialLinesNeverReachTheStoredMessage)
{
    install();
    QTemporaryDir folder;
    QFile output(folder.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    output.write("build ok\nAPI_KEY=sk-abc123\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaA\n"
                 "-----END OPENSSH PRIVATE KEY-----\nhttps://me:pw@example.com/x\ndone");
    output.close();
    const QUuid id = newConversation();
    QueuedTurn turn = command(id, QStringLiteral("cat out.txt"));
    turn.directory = StoredUrl::fromLocalPath(folder.path(), true);
    ASSERT_TRUE(startRun(turn));
    answerAll(id);
    ASSERT_EQ(replies(id).size(), 1);
    const QString bullets = QStringLiteral("\u2022\u2022\u2022");
    EXPECT_EQ(replies(id)[0].text, QStringLiteral("退出码 0\nbuild ok\n") + bullets + u'\n' + bullets + u'\n' + bullets
                                       + u'\n' + bullets + u'\n' + bullets + QStringLiteral("\ndone"));
    // Nor the saved file, once the run's last save is written.
    async::runBlocking(workspace->flushed());
    QFile saved(historyPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.contains("build ok"));
    EXPECT_FALSE(bytes.contains("sk-abc123"));
    EXPECT_FALSE(bytes.contains("b3BlbnNzaA"));
}

}  // namespace
