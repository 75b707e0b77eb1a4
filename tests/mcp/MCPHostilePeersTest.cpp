// Hostile MCP servers (hostile-mcp-server.pl) over stdio and Streamable HTTP,
// through the registry: what a discovery stores and tells, and what a call of
// a tool gives the model.
#include "base/Async.h"
#include "mcp/MCPTools.h"
#include "platform/UserDefaults.h"

#include "MCPTestSupport.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using mcptest::failureOf;

namespace {

// The script is started directly as a program, so the file has to be executable.
const QString kServer = QStringLiteral(TAMSEL_TEST_DATA "/hostile-mcp-server.pl");

// The command lines of the running processes that hold marker.
QStringList processesWith(const QString& marker)
{
    QStringList found;
    // Entries of /proc that are no processes, and processes that end during the scan, are passed
    // over when their cmdline can't be opened.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments with NUL bytes; spaces make the line searchable and
        // readable in a failure message.
        const QString line = QString::fromUtf8(cmdline.readAll()).replace(QChar(0), QChar(u' '));
        // The state letter follows the command name in parentheses. A zombie has already ended and
        // only waits to be reaped, so it doesn't count as running.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        const bool zombie = stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
        if (line.contains(marker) && !zombie)
            found.append(line);
    }
    return found;
}

// One hostile server over HTTP on a loopback port, ended with the row.
class HttpPeer {
public:
    // The server reports its port through a file: the constructor waits for that file to appear
    // and builds the URL from its contents. If it doesn't come, the URL stays null.
    HttpPeer(const QStringList& mode, const QString& folder)
    {
        const QString portFile = folder + QStringLiteral("/port");
        // The rows share one folder, so a file left by an earlier row would otherwise be read as
        // the port of this server.
        QFile::remove(portFile);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(kServer, QStringList{QStringLiteral("--http"), portFile} + mode);
        m_process.waitForStarted();
        // Waits at most 500 times 10 ms, about five seconds.
        for (int i = 0; i < 500 && !QFile::exists(portFile); ++i)
            QThread::msleep(10);
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            m_url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(QString::fromLatin1(file.readAll().trimmed()));
    }
    ~HttpPeer()
    {
        // The server and the connections it forked, a group of their own.
        if (m_process.processId() > 0)
            ::kill(-pid_t(m_process.processId()), SIGKILL);
        // Reaps the killed server before m_process is destroyed, waiting two seconds at most.
        m_process.waitForFinished(2000);
    }
    const QString& url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

// One server behaviour and what the client must make of it. The mode goes to the script as
// arguments, after the port file over HTTP and before the temporary folder over stdio. note and
// called are compared as prefixes, failure as the whole text.
struct Row {
    const char* name;
    QStringList mode;
    bool http;
    QString failure;        // of the discovery; empty when it succeeds
    int tools;              // stored after it
    QString note;           // what the note starts with; empty for none
    QString called = {};    // what a call of alpha gives the model, when the row calls it
};

class MCPHostilePeersTest : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;
    // Its path also serves as the marker for finding leftover processes: stdio servers get it as
    // their last argument, HTTP servers as part of the path of the port file.
    QTemporaryDir dir;

    // Saves the row's server and returns the stored record. Over HTTP the process is handed to the
    // caller through peer, because it has to outlive this method and keep answering until the row
    // is done.
    MCPServer add(MCPTools& tools, const Row& row, std::unique_ptr<HttpPeer>& peer)
    {
        if (!row.http)
            return async::runBlocking(tools.saveLocal(std::nullopt, QString::fromLatin1(row.name), QUrl::fromLocalFile(kServer),
                                                      row.mode + QStringList{dir.path()}));
        peer = std::make_unique<HttpPeer>(row.mode, dir.path());
        return async::runBlocking(tools.save(std::nullopt, QString::fromLatin1(row.name), peer->url(), {}, false));
    }
};

TEST_F(MCPHostilePeersTest, DiscoveryStoresWhatIsSoundAndTellsTheRest)
{
    const QString tooBig = QStringLiteral("本地 MCP 消息过大。");
    QString tenPlaces;
    for (int i = 1; i <= 10; ++i)
        tenPlaces += (i > 1 ? QStringLiteral("、") : QString()) + QStringLiteral("第 %1 个工具").arg(i);
    const QString cut = QStringLiteral("此服务的工具列表超过客户端容量，只载入了前 512 个工具。");
    // Labels keep 60 characters of a name: the three of "t0-" and 57 more, then the ellipsis.
    const QString longName = QStringLiteral("「t0-") + QString(57, u'n') + QStringLiteral("…」");
    // An error code of a million characters is shown as its first 40 with an ellipsis, while one
    // of exactly 40 is shown whole. Three pages of a million junk entries must be counted in full,
    // 3,000,000, though only ten are named.
    const Row rows[] = {
        {"12,000 notifications before each answer", {"notify-storm", "12000"}, false, {}, 3, {}},
        {"http: 12,000 notifications", {"notify-storm", "12000"}, true, {}, 3, {}},
        {"1,000 pings before each answer", {"ping-storm", "1000"}, false, {}, 3, {}},
        {"http: 1,000 pings", {"ping-storm", "1000"}, true, {}, 3, {}},
        {"5,000 tools over pages", {"tools", "5000", "40", "2000", "3000", "300"}, false, {}, 512, cut},
        {"http: 5,000 tools over pages", {"tools", "5000", "40", "2000", "3000", "300"}, true, {}, 512, cut},
        {"names and descriptions of 1 MB", {"tools", "3", "1000000", "1000000", "100", "1"}, false, {}, 0,
         QStringLiteral("已跳过无效的工具定义：") + longName},
        {"three pages of a million entries that are no tools", {"junk-pages", "3", "2000000"}, false, {}, 0,
         QStringLiteral("已跳过无效的工具定义：") + tenPlaces + QStringLiteral(" 等 3000000 个。")},
        {"a line of 100 MB without its end", {"huge-line", "100"}, false, tooBig, 0, {}},
        {"http: an event that never ends", {"open-event", "3"}, true, QStringLiteral("MCP 事件流内容过大。"), 0, {}},
        {"names with half a surrogate pair", {"bad-text"}, false, {}, 1, QStringLiteral("已跳过无效的工具定义：「lone")},
        {"http: names with half a surrogate pair", {"bad-text"}, true, {}, 1, QStringLiteral("已跳过无效的工具定义：「lone")},
        {"an error whose code is 1 MB of text", {"error-code", "1000000"}, false, QStringLiteral("本地 MCP 返回错误。no"), 0, {}},
        {"http: an error whose code is 1 MB of text", {"error-code", "1000000"}, true,
         QStringLiteral("MCP 服务错误（") + QString(40, u'c') + QStringLiteral("…）：no"), 0, {}},
        {"http: an error whose code is short text", {"error-code", "40"}, true,
         QStringLiteral("MCP 服务错误（") + QString(40, u'c') + QStringLiteral("）：no"), 0, {}},
        {"50 MB on standard error", {"stderr-flood", "50"}, false, {}, 3, {}},
        {"a worker that exits after each answer", {"crash-loop"}, false, {}, 3, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new registry over the same settings, so servers of earlier rows stay
        // stored; everything below therefore looks its server up by id.
        MCPTools tools(home.defaults(), keychain);
        std::unique_ptr<HttpPeer> peer;
        const MCPServer added = add(tools, row, peer);
        QElapsedTimer took;
        // Started after add, so the start of an HTTP server doesn't count towards the limit of 20
        // seconds.
        took.start();
        EXPECT_EQ(failureOf(tools.discover(added.id)), row.failure);
        EXPECT_LT(took.elapsed(), 20'000);
        const MCPServer* stored = tools.server(added.id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->tools.size(), row.tools);
        // A failed discovery leaves the record as it was.
        if (!row.failure.isEmpty())
            EXPECT_EQ(stored->revision, added.revision);
        // A row without a note requires that there is none, so a needless warning fails too. The
        // message is shortened because a note may be long.
        const QString note = tools.listingNote(added.id).value_or(QString());
        EXPECT_TRUE(row.note.isEmpty() ? note.isEmpty() : note.startsWith(row.note)) << note.left(300).toStdString();
        // Whatever the server sent, stored names must hold no lone surrogate and descriptions at
        // most 1,200 characters.
        for (const MCPFunction& tool : stored->tools) {
            EXPECT_TRUE(tool.name.isValidUtf16());
            EXPECT_LE(tool.description.size(), 1200);
        }
    }
    // The worker that exits after each answer and its supervisor end with the session.
    QElapsedTimer waited;
    // Processes may need a moment to end after the session closes, so they are polled for up to
    // three seconds.
    waited.start();
    while (!processesWith(dir.path()).isEmpty() && waited.elapsed() < 3000)
        QThread::msleep(20);
    // Comparing the joined command lines with an empty string, rather than testing for emptiness,
    // prints the processes that remain.
    EXPECT_EQ(processesWith(dir.path()).join(u'\n').toStdString(), std::string());
}

TEST_F(MCPHostilePeersTest, ACallGivesTheModelBoundedTextOrTheFailure)
{
    const QString cutNote = QStringLiteral("\n[结果过长，已截断：省略了其后的 ");
    // Discovery has to succeed in every row with three tools; only the call misbehaves. The last
    // field is the start of either the result or the failure text.
    const Row rows[] = {
        {"a result of 50 MB", {"big-result", "50"}, false, {}, 3, {}, QStringLiteral("本地 MCP 消息过大。")},
        {"http: a result of 50 MB", {"big-result", "50"}, true, {}, 3, {}, QStringLiteral("MCP 事件流内容过大。")},
        {"a result of 1.9 MB", {"big-result", "1.9"}, false, {}, 3, {}, QString(23'950, u'x')},
        {"http: a result of 1.9 MB", {"big-result", "1.9"}, true, {}, 3, {}, QString(23'950, u'x')},
        {"10,000 parts", {"parts", "10000"}, false, {}, 3, {}, QStringLiteral("part 1\npart 2\npart 3\n")},
        {"a result of bytes that are no UTF-8", {"raw-bytes"}, false, {}, 3, {},
         QStringLiteral("本地 MCP 标准输出中出现了无效的 JSON-RPC 消息。")},
        {"http: a result of bytes that are no UTF-8", {"raw-bytes"}, true, {}, 3, {}, QStringLiteral("事件流的 UTF-8 编码无效。")},
        {"images that are none or claim 45000x45000", {"images"}, false, {}, 3, {}, QStringLiteral("three pictures")},
        {"wrong, numeric and repeated ids, answers to nothing asked", {"wrong-ids"}, false, {}, 3, {}, QStringLiteral("right")},
        {"http: wrong and repeated ids", {"wrong-ids"}, true, {}, 3, {}, QStringLiteral("right")},
        {"12,000 notifications before the answer", {"notify-storm", "12000"}, false, {}, 3, {}, QStringLiteral("called")},
        {"http: 12,000 notifications before the answer", {"notify-storm", "12000"}, true, {}, 3, {}, QStringLiteral("called")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MCPTools tools(home.defaults(), keychain);
        std::unique_ptr<HttpPeer> peer;
        const MCPServer added = add(tools, row, peer);
        // Fatal, because a call of alpha means nothing unless its tool was stored first.
        ASSERT_EQ(failureOf(tools.discover(added.id)), QString());
        const QString alpha = MCPTools::functionName(added.id, QStringLiteral("alpha"));
        QString result;
        try {
            // With Access::full no approval is needed, so the callback is left empty.
            result = async::runBlocking(tools.perform(alpha, {}, Access::full, {}));
        } catch (...) {
            // A failure is turned into text and put in the same variable, so one prefix check
            // serves rows that answer and rows that fail.
            result = mcptest::describe(std::current_exception());
        }
        EXPECT_TRUE(result.startsWith(row.called)) << result.left(200).toStdString();
        // The bound covers the truncation notice as well: after 23,950 characters of content, 50
        // remain for it.
        EXPECT_LE(result.size(), 24'000);
        // Only the 1.9 MB rows expect a prefix this long, and they must also say that something
        // was left out.
        if (row.called.size() > 1000)
            EXPECT_TRUE(result.contains(cutNote)) << result.right(100).toStdString();
    }
}

}  // namespace
