/*
 * Runs MCPTools and its stdio transport against a real child process, the fake server program. Its
 * first argument picks how it behaves and its second names a log file; in the helper modes it also
 * records the process ids of the helpers it starts, in a file beside that log. A test usually
 * saves the server, discovers its tools and then performs one by its function name, in that order,
 * since saving alone brings no tools. The tests cover bursts of output, faulty tool definitions,
 * removal during a call, leftover processes and overlong results.
 */
#include "base/Async.h"
#include "mcp/MCPStdioTransport.h"
#include "mcp/MCPTools.h"

#include "MCPTestSupport.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "platform/AppLayout.h"
#include "platform/UserDefaults.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

using mcptest::failureOf;
using mcptest::fakeServer;

namespace {

// Running, not merely a zombie waiting to be reaped.
bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A missing file means the process is gone and has been reaped.
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself contain one, so the last is the one to
    // find. The state letter comes two places on: in "123 (sh) S 1" the parenthesis is at 7 and
    // the S at 9.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

// Whether every pid is gone within two seconds.
bool allGone(const QList<pid_t>& pids)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2000) {
        // An empty list passes at once, so callers first assert that a helper was recorded.
        if (std::none_of(pids.begin(), pids.end(), alive))
            return true;
        QThread::msleep(10);
    }
    return false;
}

class MCPServerPeersTest : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;
    QTemporaryDir dir;
    QString log() const { return dir.filePath(QStringLiteral("lines.log")); }

    MCPServer addLocal(MCPTools& tools, QStringList arguments)
    {
        return async::runBlocking(tools.saveLocal(std::nullopt, QStringLiteral("Fake"), QUrl::fromLocalFile(fakeServer()), arguments));
    }
    // Reads the file anew each time. Without a file the list is empty, and the blank piece after
    // the last line break is skipped.
    QList<pid_t> helpers() const
    {
        QFile file(log() + QStringLiteral(".pids"));
        QList<pid_t> pids;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    pids.append(pid_t(line.trimmed().toInt()));
        return pids;
    }
    // Kills the helpers a failed test left running. The temporary folder with their ids still
    // exists at this point.
    void TearDown() override
    {
        for (const pid_t pid : helpers())
            ::kill(pid, SIGKILL);
    }
};

TEST_F(MCPServerPeersTest, ABurstOfNotificationsWaitsInThePipeAndTheCallGoesOn)
{
    for (const int count : {9, 40, 400}) {
        SCOPED_TRACE(count);
        MCPTools tools(home.defaults(), keychain);
        const MCPServer added = addLocal(tools, {QStringLiteral("burst"), log(), QString::number(count)});
        // The discovery's pages and the call each come after a burst in one write.
        EXPECT_EQ(failureOf(tools.discover(added.id)), QString());
        ASSERT_EQ(tools.server(added.id)->tools.size(), 3);
        const QString alpha = MCPTools::functionName(added.id, QStringLiteral("alpha"));
        EXPECT_EQ(async::runBlocking(tools.perform(alpha, {}, Access::full, {})), QStringLiteral("called"));
    }
}

TEST_F(MCPServerPeersTest, BadToolsAreSkippedAndNamedWhileTheOthersServe)
{
    MCPTools tools(home.defaults(), keychain);
    const MCPServer added = addLocal(tools, {QStringLiteral("bad-tools"), log()});
    EXPECT_EQ(failureOf(tools.discover(added.id)), QString());
    // Looked up again because added is a copy from before the discovery.
    const MCPServer* server = tools.server(added.id);
    ASSERT_EQ(server->tools.size(), 2);
    EXPECT_EQ(server->tools.at(0).name, QStringLiteral("alpha"));
    EXPECT_EQ(server->tools.at(1).name, QStringLiteral("beta"));
    // A definition without a usable name is given by its position, the others by name. "alpha" is
    // both served and listed as skipped, so a repeated name costs the repeat and not the tool.
    EXPECT_EQ(tools.listingNote(added.id),
              QStringLiteral("已跳过无效的工具定义：第 2 个工具、「broken」、第 4 个工具、「alpha」。"));
    EXPECT_EQ(tools.definitions().size(), 2);
    const QString beta = MCPTools::functionName(added.id, QStringLiteral("beta"));
    EXPECT_EQ(async::runBlocking(tools.perform(beta, {}, Access::full, {})), QStringLiteral("called"));
}

QCoro::Task<QString> removeWhileCalling(MCPTools* tools, MCPServer server, QString function)
{
    QString failure;
    // The lambda takes parameters instead of captures because it is a coroutine: parameters are
    // copied into its frame, while captures would die with the temporary lambda at the end of this
    // statement.
    auto call = [](MCPTools* tools, QString function, QString* failure) -> QCoro::Task<> {
        try {
            co_await tools->perform(function, {}, Access::full, {});
        } catch (...) {
            *failure = async::describe(std::current_exception());
        }
    }(tools, function, &failure);
    // The call has already started; the pause gives it time to reach the server, so the removal
    // meets a call in progress.
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    co_await tools->remove(server);
    // Awaited before returning because the call writes through a pointer to failure, which lives
    // in this frame.
    co_await std::move(call);
    co_return failure;
}

TEST_F(MCPServerPeersTest, RemovingAServerEndsItsHungCallAtOnce)
{
    MCPTools tools(home.defaults(), keychain);
    // In this mode the discovery still works, but the tool call gets no answer.
    const MCPServer added = addLocal(tools, {QStringLiteral("never"), log()});
    async::runBlocking(tools.discover(added.id));
    const QString alpha = MCPTools::functionName(added.id, QStringLiteral("alpha"));
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(async::runBlocking(removeWhileCalling(&tools, *tools.server(added.id), alpha)), QStringLiteral("服务已删除。"));
    // The time includes the pause of 300 ms; the wide bound leaves room for a slow machine while
    // still catching a call that waits for its timeout.
    EXPECT_LT(took.elapsed(), 5000);
}

struct HelperRow {
    const char* name;
    const char* mode;
};

TEST_F(MCPServerPeersTest, NoHelperOutlivesItsServer)
{
    // Checked first so that a missing program shows up with its path, not as a puzzling failure
    // later.
    ASSERT_TRUE(QFileInfo(AppLayout::current().serverKeeper).isExecutable()) << AppLayout::current().serverKeeper.toStdString();
    // Both kinds leave the process group of the server, so a signal sent to that group would miss
    // them.
    const HelperRow rows[] = {
        {"a daemon in a session of its own", "daemon"},
        {"a child in a process group of its own", "group-child"},
    };
    for (const HelperRow& row : rows) {
        // Clears the ids of the row before, so that exactly one helper is expected.
        QFile::remove(log() + QStringLiteral(".pids"));
        MCPTools tools(home.defaults(), keychain);
        const MCPServer added = addLocal(tools, {QString::fromLatin1(row.mode), log()});
        async::runBlocking(tools.discover(added.id));
        const QString alpha = MCPTools::functionName(added.id, QStringLiteral("alpha"));
        EXPECT_EQ(async::runBlocking(tools.perform(alpha, {}, Access::full, {})), QStringLiteral("called")) << row.name;
        ASSERT_EQ(helpers().size(), 1) << row.name;
        // The registry still exists here, so it is the end of the call that ends the helper, not
        // the destruction of tools.
        EXPECT_TRUE(allGone(helpers())) << row.name << ": once the call ended";
    }

    // A server whose session is dropped without its stop (as at the app's end).
    QFile::remove(log() + QStringLiteral(".pids"));
    auto transport = std::make_unique<MCPStdioTransport>(fakeServer(), QStringList{QStringLiteral("daemon"), log()}, 45'000);
    async::runBlocking(transport->start());
    async::runBlocking(transport->call(QStringLiteral("tools/call"), {}));
    ASSERT_EQ(helpers().size(), 1);
    // The helper outlives the call while the transport is held, so its end below can be put down
    // to the reset.
    EXPECT_TRUE(alive(helpers().at(0)));
    transport.reset();
    EXPECT_TRUE(allGone(helpers())) << "once the transport was dropped";
}

TEST_F(MCPServerPeersTest, ACutToolResultSaysHowMuchWasLeftOut)
{
    MCPTools tools(home.defaults(), keychain);
    const MCPServer added = addLocal(tools, {QStringLiteral("long-result"), log(), QStringLiteral("30000")});
    async::runBlocking(tools.discover(added.id));
    const QString alpha = MCPTools::functionName(added.id, QStringLiteral("alpha"));
    const QString result = async::runBlocking(tools.perform(alpha, {}, Access::full, {}));
    // The note and what was kept fit the bound together, and count what was left out.
    EXPECT_LE(result.size(), 24'000);
    // The lower bound makes sure that the space is used and not cut far too short.
    EXPECT_GE(result.size(), 23'990);
    const QRegularExpressionMatch note =
        QRegularExpression(QStringLiteral("\\n\\[结果过长，已截断：省略了其后的 (\\d+) 个字符\\]$")).match(result);
    ASSERT_TRUE(note.hasMatch()) << result.right(60).toStdString();
    // The place where the note starts equals the number of characters kept. For example, 23,973
    // kept and a note of 27 characters naming 6,027 make a result of 24,000 and add up to 30,000.
    EXPECT_EQ(note.capturedStart() + note.captured(1).toInt(), 30'000);
    // What was kept is the unchanged start of the text.
    EXPECT_EQ(result.left(note.capturedStart()), QString(note.capturedStart(), QLatin1Char('x')));

    // A result within the bound comes whole.
    MCPTools whole(home.defaults(), keychain);
    // Exactly at the bound, which is inclusive: 24,000 characters come back without a note.
    const MCPServer fits = addLocal(whole, {QStringLiteral("long-result"), log(), QStringLiteral("24000")});
    async::runBlocking(whole.discover(fits.id));
    EXPECT_EQ(async::runBlocking(whole.perform(MCPTools::functionName(fits.id, QStringLiteral("alpha")), {}, Access::full, {})),
              QString(24'000, QLatin1Char('x')));
}

}  // namespace
