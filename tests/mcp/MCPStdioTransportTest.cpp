/*
 * Runs MCPStdioTransport against a script that plays an MCP server on standard input and output,
 * and feeds MCPLineReader by hand. The script's first argument picks its behaviour and its second
 * is a log path, from which the fixture reads back what the client sent. Small coroutines chain
 * start, a request and stop, while runBlocking or failureOf drives them to a result or an error
 * text. A transport has to be started before it is called, and a test that expects a failure stops
 * it explicitly. A ManualClock replaces real time where a time-out is checked.
 */
#include "mcp/MCPLineReader.h"
#include "mcp/MCPStdioTransport.h"
#include "mcp/MCPToolListing.h"

#include "MCPTestSupport.h"
#include "base/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

using mcptest::failureOf;
using mcptest::fakeServer;

namespace {

class MCPStdioTransportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString log() const { return dir.filePath(QStringLiteral("lines.log")); }
    // Blank pieces are skipped because split leaves an empty one after the final newline. A line
    // that is not valid JSON becomes an empty object and still counts towards the size that tests
    // compare.
    QList<QJsonObject> received() const
    {
        QFile file(log());
        file.open(QIODevice::ReadOnly);
        QList<QJsonObject> out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        return out;
    }
    // The mode and the log path keep fixed positions, so extra arguments go behind them. 45'000 is
    // the reply time-out in milliseconds, which the time-out test counts down to the last one.
    std::unique_ptr<MCPStdioTransport> transport(const QString& mode, QStringList extra = {},
                                                 CancellationToken token = CancellationToken::none())
    {
        return std::make_unique<MCPStdioTransport>(fakeServer(), QStringList{mode, log()} + extra, 45'000, token);
    }
};

// Running, not merely a zombie waiting to be reaped.
bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A pid of zero or below names no single process, and a reaped process has no /proc entry, so
    // both count as not alive.
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself contain spaces or parentheses, so the
    // search starts from the end. The state letter comes two characters after the last ')': in "12
    // (a) b) S 1" that is index 8, and the S is at index 10.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

// The method is taken by value because the coroutine can suspend, and its frame must then own the
// string. An error from start or call skips the stop below, so callers that expect one stop the
// transport themselves.
QCoro::Task<QJsonObject> startAndCall(MCPStdioTransport* transport, QString method)
{
    co_await transport->start();
    QJsonObject params;
    params.insert(QLatin1String("name"), QLatin1String("x"));
    QJsonObject result = co_await transport->call(method, params);
    co_await transport->stop();
    co_return result;
}

// The listing is fetched while the child is still running, and the returned list does not depend
// on the connection that stop then closes.
QCoro::Task<QList<MCPFunction>> startAndList(MCPStdioTransport* transport)
{
    co_await transport->start();
    QList<MCPFunction> tools = (co_await MCPToolListing::fetch(*transport, [] {})).tools;
    co_await transport->stop();
    co_return tools;
}

TEST_F(MCPStdioTransportTest, HandshakesListsPagesAndAnswersServerRequests)
{
    auto chatter = transport(QStringLiteral("chatter"));
    const QJsonObject result = async::runBlocking(startAndCall(chatter.get(), QStringLiteral("tools/call")));
    EXPECT_EQ(result.value(QStringLiteral("content")).toArray().at(0).toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("right"));

    const QList<QJsonObject> lines = received();
    ASSERT_GE(lines.size(), 5);
    const QJsonObject initialize = lines.at(0);
    EXPECT_EQ(initialize.value(QStringLiteral("method")).toString(), QStringLiteral("initialize"));
    // toString gives an empty string for a number, so the length also shows that the id was sent
    // as a JSON string.
    EXPECT_EQ(initialize.value(QStringLiteral("id")).toString().size(), 36);
    const QJsonObject params = initialize.value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("protocolVersion")).toString(), QStringLiteral("2025-11-25"));
    EXPECT_EQ(params.value(QStringLiteral("clientInfo")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("halvex"));
    // Comparing the whole object also shows that there is no id member, which is what makes this a
    // notification in JSON-RPC.
    EXPECT_EQ(lines.at(1), QJsonObject({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                        {QStringLiteral("method"), QStringLiteral("notifications/initialized")}}));
    EXPECT_EQ(lines.at(3), QJsonObject({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                        {QStringLiteral("id"), 7},
                                        {QStringLiteral("result"), QJsonObject()}}));
    // An id goes back with the type it came with: the number 7 above, the string "r1" here.
    EXPECT_EQ(lines.at(4).value(QStringLiteral("id")).toString(), QStringLiteral("r1"));
    // -32601 is the JSON-RPC code for an unknown method. The server gets this answer instead of
    // waiting for one that does not come.
    EXPECT_EQ(lines.at(4).value(QStringLiteral("error")).toObject(),
              QJsonObject({{QStringLiteral("code"), -32601}, {QStringLiteral("message"), QStringLiteral("Method not supported")}}));

    auto basic = transport(QStringLiteral("basic"));
    const QList<MCPFunction> tools = async::runBlocking(startAndList(basic.get()));
    ASSERT_EQ(tools.size(), 3);
    EXPECT_EQ(tools.at(0).name, QStringLiteral("alpha"));
    EXPECT_EQ(tools.at(0).description, QStringLiteral("first"));
    EXPECT_EQ(tools.at(2).name, QStringLiteral("gamma"));
}

struct FailureRow {
    const char* name;
    const char* mode;
    QString expected;
};

// Covers three groups of faults: script modes, responses with odd error and result members, and
// transports that were not started or have no program to run.
TEST_F(MCPStdioTransportTest, FailuresOfTheServerEndTheCallWithTheirText)
{
    const QString exited = QStringLiteral("本地 MCP 已退出或关闭了输出，请核对程序和启动参数。");
    const QString incompatible = QStringLiteral("本地程序未提供兼容的 MCP 工具服务。");
    const FailureRow rows[] = {
        {"log line on standard output", "log-line", QStringLiteral("本地 MCP 标准输出中出现了无效的 JSON-RPC 消息。")},
        {"older protocol version", "old-version", incompatible},
        {"no tools capability", "no-tools", incompatible},
        {"exits at once", "exit-at-once", exited},
        {"exits during the call", "exit-mid-call", exited},
        {"error without message", "error", QStringLiteral("本地 MCP 返回错误。")},
    };
    for (const auto& row : rows) {
        // The rows share one log path, so the file is removed to keep the lines of one server
        // apart from those of the next.
        QFile::remove(log());
        auto client = transport(QString::fromUtf8(row.mode));
        const QString failure = failureOf(startAndCall(client.get(), QStringLiteral("tools/call")));
        // A server that is gone before the first message may be seen by the
        // failed write or by the end of its output, whichever comes first.
        const bool writeSawItFirst =
            QByteArray(row.mode) == "exit-at-once" && failure == QStringLiteral("无法向本地 MCP 写入消息。");
        if (!writeSawItFirst) {
            EXPECT_EQ(failure, row.expected) << row.name;
        }
        async::runBlocking(client->stop());
        EXPECT_FALSE(alive(client->pid())) << row.name;
    }
    // No initialized notification after a refused handshake.
    QFile::remove(log());
    auto old = transport(QStringLiteral("old-version"));
    // The refusal is expected and its text was checked in the table, so the result is dropped here
    // and just the log matters.
    failureOf(old->start());
    async::runBlocking(old->stop());
    EXPECT_EQ(received().size(), 1);

    // Text supplied by the server is cut to 400 characters: 1000 go in, and the fixed prefix plus
    // 400 must come out.
    const QString longMessage(1000, QLatin1Char('m'));
    auto error = transport(QStringLiteral("error"), {longMessage});
    EXPECT_EQ(failureOf(startAndCall(error.get(), QStringLiteral("tools/call"))),
              QStringLiteral("本地 MCP 返回错误。") + QString(400, QLatin1Char('m')));
    async::runBlocking(error->stop());

    // Error and result members of one response.
    const std::pair<const char*, QString> answers[] = {
        {R"("error":{"message":"x"},"result":{})", QStringLiteral("本地 MCP 返回错误。x")},
        {R"("error":"e","result":{"ok":true})", QString()},
        {R"("result":[])", QStringLiteral("本地 MCP 返回了无效结果。")},
    };
    // An empty expected text means success. An error object wins over a result beside it, an error
    // that is a string does not spoil a valid result, and an array is refused as a result.
    for (const auto& [members, expected] : answers) {
        auto raw = transport(QStringLiteral("raw"), {QString::fromUtf8(members)});
        EXPECT_EQ(failureOf(startAndCall(raw.get(), QStringLiteral("tools/call"))), expected) << members;
        // In the row that succeeds, startAndCall has already stopped the transport, so stop must
        // bear being run twice.
        async::runBlocking(raw->stop());
    }

    // A call before start has its own error text, and stop must cope with a transport that has no
    // child.
    MCPStdioTransport unstarted(fakeServer(), {}, 45'000);
    EXPECT_EQ(failureOf(unstarted.call(QStringLiteral("tools/list"), {})), QStringLiteral("本地 MCP 尚未启动。"));
    async::runBlocking(unstarted.stop());

    MCPStdioTransport missing(dir.filePath(QStringLiteral("no-such-program")), {}, 45'000);
    EXPECT_FALSE(failureOf(missing.start()).isEmpty());
    async::runBlocking(missing.stop());
}

TEST_F(MCPStdioTransportTest, SilentServerTimesOutOnTheClockAndIsKilled)
{
    // Declared before the transport so that it is in place when the timer is set and is destroyed
    // after it.
    ManualClock clock;
    auto silent = transport(QStringLiteral("silent"));
    // A QCoro task runs up to its first suspension as soon as it is created. That is why the timer
    // is pending and the child has a pid although nothing has awaited the task yet.
    auto started = silent->start();
    EXPECT_EQ(clock.pendingTimers(), 1);
    // One millisecond short of the limit the child must still run; the next one completes 45'000.
    clock.advance(44'999);
    EXPECT_TRUE(alive(silent->pid()));
    clock.advance(1);
    EXPECT_EQ(failureOf(std::move(started)), QStringLiteral("等待本地 MCP 回复超时。"));
    // After the time-out the connection is over.
    EXPECT_EQ(failureOf(silent->call(QStringLiteral("tools/list"), {})),
              QStringLiteral("本地 MCP 已退出或关闭了输出，请核对程序和启动参数。"));
    async::runBlocking(silent->stop());
    EXPECT_FALSE(alive(silent->pid()));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(MCPStdioTransportTest, CancellationStopsTheCallAndTheChild)
{
    // The transport gets a copy of the token, so cancelling this one relies on copies sharing
    // their state.
    CancellationToken token;
    auto never = transport(QStringLiteral("never"), {}, token);
    async::runBlocking(never->start());
    // The request is under way before cancel runs, so the cancellation meets a call that is
    // already waiting.
    auto call = never->call(QStringLiteral("tools/call"), {});
    token.cancel();
    EXPECT_EQ(failureOf(std::move(call)), QStringLiteral("<cancelled>"));
    async::runBlocking(never->stop());
    EXPECT_FALSE(alive(never->pid()));
}

TEST_F(MCPStdioTransportTest, StopEndsAChildThatIgnoresEndOfInput)
{
    auto linger = transport(QStringLiteral("linger"));
    async::runBlocking(linger->start());
    // Read before stop, so that the check below concerns the real child whatever pid() returns
    // afterwards.
    const pid_t pid = linger->pid();
    async::runBlocking(linger->stop());
    EXPECT_FALSE(alive(pid));
}

TEST_F(MCPStdioTransportTest, ChildSeesOnlyTheReducedEnvironment)
{
    const ChildEnvironment inherited{{QStringLiteral("HOME"), QStringLiteral("/home/u")},
                                     {QStringLiteral("LC_TIME"), QStringLiteral("C")},
                                     {QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8")},
                                     {QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sk")},
                                     {QStringLiteral("HTTPS_PROXY"), QStringLiteral("http://p:1")},
                                     {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
    // The key and the proxy setting must be gone from the result. keys() is expected in sorted
    // order, which is why LANG comes before LC_TIME although the input has them the other way
    // round.
    const ChildEnvironment env = MCPStdioTransport::environment(QStringLiteral("/opt/tools/server"), inherited, QStringLiteral("/home/u"));
    EXPECT_EQ(env.keys(), QStringList({QStringLiteral("HOME"), QStringLiteral("LANG"), QStringLiteral("LC_TIME"), QStringLiteral("PATH")}));
    const QStringList path = env.value(QStringLiteral("PATH")).split(QLatin1Char(':'));
    // The directory of the program leads the path, the fixed directories follow, and the inherited
    // entries close it in their old order.
    EXPECT_EQ(path.mid(0, 3), QStringList({QStringLiteral("/opt/tools"), QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")}));
    EXPECT_TRUE(path.contains(QStringLiteral("/home/u/.local/bin")));
    EXPECT_EQ(path.mid(path.size() - 2), QStringList({QStringLiteral("/usr/bin"), QStringLiteral("/bin")}));

    // Set in this process, so a child that inherited the full environment would show it. It is
    // removed once the child has stopped, to keep it away from later tests.
    qputenv("TAMSEL_MCP_SECRET_PROBE", "leak");
    auto basic = transport(QStringLiteral("basic"));
    async::runBlocking(basic->start());
    async::runBlocking(basic->stop());
    qunsetenv("TAMSEL_MCP_SECRET_PROBE");
    QFile file(log() + QStringLiteral(".env"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray seen = file.readAll();
    EXPECT_FALSE(seen.contains("TAMSEL_MCP_SECRET_PROBE"));
    EXPECT_TRUE(seen.contains("PATH=" + QFileInfo(fakeServer()).absolutePath().toUtf8() + ":/opt/homebrew/bin:/usr/local/bin:"));
}

// An empty optional means that the reader has no more lines to give.
QCoro::Task<std::optional<QByteArray>> nextLine(MCPLineReader* reader) { co_return co_await reader->next(); }

TEST(MCPLineReaderTest, LinesAreBoundedInSizeAndNumber)
{
    MCPLineReader reader(-1);
    // Empty lines are dropped. Lines are split at the line feed alone, so the carriage return
    // stays part of the text.
    reader.feed("\n\nfirst\r\n");
    // The line feed does not count towards the limit: maxLineBytes in front of it still pass,
    // while one byte more fails below even before a line feed has come.
    reader.feed(QByteArray(MCPLineReader::maxLineBytes, 'a') + '\n');
    EXPECT_EQ(async::runBlocking(nextLine(&reader)), QByteArray("first\r"));
    EXPECT_EQ(async::runBlocking(nextLine(&reader))->size(), MCPLineReader::maxLineBytes);

    MCPLineReader oversize(-1);
    oversize.feed(QByteArray(MCPLineReader::maxLineBytes + 1, 'a'));
    EXPECT_EQ(failureOf(nextLine(&oversize)), QStringLiteral("本地 MCP 消息过大。"));
    EXPECT_EQ(async::runBlocking(nextLine(&oversize)), std::nullopt);

    // Ahead of the reader it asks its source to pause, and keeps every line.
    MCPLineReader crowded(-1);
    QList<bool> pauses;
    crowded.setPauseHandler([&pauses](bool paused) { pauses.append(paused); });
    QByteArray burst;
    for (int i = 0; i < 40; ++i)
        burst += QByteArray::number(i) + '\n';
    crowded.feed(burst);
    // Forty lines in one feed ask for one pause, not for one with each line over the threshold;
    // reading them all back then brings a single request to resume.
    EXPECT_EQ(pauses, QList<bool>{true});
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(async::runBlocking(nextLine(&crowded)), QByteArray::number(i));
    EXPECT_EQ(pauses, (QList<bool>{true, false}));
    // The plain end comes after the lines that came before it.
    crowded.feed("last\n");
    crowded.finish();
    EXPECT_EQ(async::runBlocking(nextLine(&crowded)), QByteArray("last"));
    EXPECT_EQ(async::runBlocking(nextLine(&crowded)), std::nullopt);

    // Bytes without a closing line feed are not a line, so at the end of the input they are
    // dropped and not handed out.
    MCPLineReader unfinished(-1);
    unfinished.feed("{\"partial\"");
    unfinished.finish();
    EXPECT_EQ(async::runBlocking(nextLine(&unfinished)), std::nullopt);
}

}  // namespace
