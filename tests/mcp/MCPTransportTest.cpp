/*
 * Exercises MCPTransport over HTTP against a fake server that hands out queued replies and records
 * the requests. Request ids are queued beforehand, because a prepared reply has to carry the id of
 * the request it answers: I1 for initialize, C1 for the call. The session coroutine runs start,
 * one call and stop, which use up the replies in the order of their requests. Failures are
 * compared by their text, and time-outs are reached by moving a ManualClock and not by waiting.
 */
#include "mcp/MCPAuthorizationError.h"
#include "mcp/MCPTransport.h"
#include "mcp/MCPWire.h"

#include "MCPTestSupport.h"
#include "base/Clock.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using mcptest::failureOf;

namespace {

// The compact form has no line breaks. event() relies on that, since a line feed inside the
// message would end its data line.
QByteArray jsonText(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonObject resultFor(const QString& id, const QJsonObject& result)
{
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}};
}

// The default version is older than the 2025-11-25 that the client offers and is still accepted;
// the requests that follow must then carry this one.
QJsonObject initializeResult(const QString& version = QStringLiteral("2025-06-18"))
{
    return QJsonObject{{QStringLiteral("protocolVersion"), version},
                       {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject()}}}};
}

// The media type has capitals and a charset parameter, so a handshake with this reply also shows
// that the type check tolerates both.
FakeResponse initializeReply(const QByteArray& sessionId = "sess-1")
{
    FakeResponse reply = FakeResponse::text(jsonText(resultFor(QStringLiteral("I1"), initializeResult())), 200,
                                            "Application/JSON; charset=utf-8");
    // A null array leaves the header out, which is different from an empty one, for which the
    // header would still be set.
    if (!sessionId.isNull())
        reply.header("Mcp-Session-Id", sessionId);
    return reply;
}

// The transport wants exactly this status for a notification; the failure table below shows that a
// 200 is refused there.
FakeResponse accepted() { return FakeResponse::text({}, 202); }

// The blank line at the end is what completes an event in this format.
QByteArray event(const QJsonObject& message) { return "data: " + jsonText(message) + "\n\n"; }

class MCPTransportTest : public ::testing::Test {
protected:
    FakeModelServer server;
    QUrl endpoint() const { return QUrl(server.baseUrl() + QStringLiteral("/mcp")); }

    // Ids are used in the order of the queue, so initialize takes I1 and the first call takes C1.
    void SetUp() override { mcpwire::queueRequestIdsForTesting({QStringLiteral("I1"), QStringLiteral("C1")}); }
    // The queue lives outside the fixture, so ids left over would otherwise be used by the next
    // test.
    void TearDown() override { mcpwire::queueRequestIdsForTesting({}); }
};

// An error from start or call skips the stop here, so tests that expect one stop the transport
// afterwards.
QCoro::Task<QJsonObject> session(MCPTransport* transport)
{
    co_await transport->start();
    const QString method = QStringLiteral("tools/list");
    QJsonObject result = co_await transport->call(method, QJsonObject());
    co_await transport->stop();
    co_return result;
}

TEST_F(MCPTransportTest, HeadersSessionAndEventStreamWithServerRequests)
{
    // Five replies are queued for five requests, in this order: initialize, the initialized
    // notification, the call, the answer to the server's ping and the closing DELETE.
    server.enqueue(initializeReply());
    server.enqueue(accepted());
    const QJsonObject ping{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), 5}, {QStringLiteral("method"), QStringLiteral("ping")}};
    const QJsonObject note{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), QStringLiteral("notifications/progress")}};
    const QByteArray response = jsonText(resultFor(QStringLiteral("C1"), QJsonObject{{QStringLiteral("tools"), QJsonArray()}}));
    // The stream opens with a byte order mark and a comment, and it mixes all three line ends:
    // CRLF, LF and a lone CR. The result is spread over two data lines, which are joined by a line
    // feed. The first 10 bytes are {"id":"C1", so that line feed falls between two tokens and the
    // JSON stays valid. The stream then stays open, so the call must end with its matching result
    // and not wait for the end of the stream.
    server.enqueue(FakeResponse::eventStream(
        {{"\xEF\xBB\xBF: comment\r\nevent: message\r\n"},
         {event(note)},
         {event(ping)},
         {"id: 3\ndata:" + response.left(10) + "\ndata: " + response.mid(10) + "\r\r"}},
        FakeResponse::Ending::Stall));
    server.enqueue(accepted());
    server.enqueue(FakeResponse::text({}, 200));

    MCPTransport transport(endpoint(), QStringLiteral("tok en"));
    const QJsonObject result = async::runBlocking(session(&transport));
    EXPECT_TRUE(result.value(QStringLiteral("tools")).isArray());

    const auto& requests = server.requests();
    // Five also means that the progress notification, which has no id, got no answer.
    ASSERT_EQ(requests.size(), 5);
    const RecordedRequest& init = requests.at(0);
    EXPECT_EQ(init.method, QByteArray("POST"));
    EXPECT_EQ(init.path, QByteArray("/mcp"));
    EXPECT_EQ(init.header("Accept"), QByteArray("application/json, text/event-stream"));
    EXPECT_EQ(init.header("Content-Type"), QByteArray("application/json"));
    // The token is put into the header as it stands, with its space.
    EXPECT_EQ(init.header("Authorization"), QByteArray("Bearer tok en"));
    // Version and session id come from the initialize reply, so the first request cannot carry
    // either of them.
    EXPECT_FALSE(init.headers.contains("mcp-protocol-version"));
    EXPECT_FALSE(init.headers.contains("mcp-session-id"));
    EXPECT_EQ(init.json().value(QStringLiteral("params")).toObject().value(QStringLiteral("protocolVersion")).toString(),
              QStringLiteral("2025-11-25"));
    // The later requests, including the DELETE, repeat the version that the server chose, not the
    // one the client offered, and its session id.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(requests.at(i).header("MCP-Protocol-Version"), QByteArray("2025-06-18")) << i;
        EXPECT_EQ(requests.at(i).header("Mcp-Session-Id"), QByteArray("sess-1")) << i;
    }
    EXPECT_EQ(requests.at(1).json().value(QStringLiteral("method")).toString(), QStringLiteral("notifications/initialized"));
    EXPECT_EQ(requests.at(3).json(), QJsonObject({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                  {QStringLiteral("id"), 5},
                                                  {QStringLiteral("result"), QJsonObject()}}));
    EXPECT_EQ(requests.at(4).method, QByteArray("DELETE"));
}

struct HttpFailureRow {
    const char* name;
    // A function, so that the replies are built when their row is run.
    std::function<QList<FakeResponse>()> replies;
    QString expected;
};

// The status is fixed at 200, so a row that uses this fails over its body or its media type.
FakeResponse callReply(const QByteArray& body, const QByteArray& type = "application/json")
{
    return FakeResponse::text(body, 200, type);
}

// The number of replies shows how far a row gets: one stops it in the handshake, two at the
// notification, three at the call. The row that succeeds has a fourth for the DELETE and expects
// an empty text.
TEST_F(MCPTransportTest, UnusableAnswersFailWithTheirText)
{
    const QByteArray errorBody = R"({"jsonrpc":"2.0","id":"C1","error":{"code":-32602,"message":"bad"}})";
    const QByteArray bareError = R"({"jsonrpc":"2.0","id":"C1","error":{}})";
    const QByteArray noteOnly = R"({"jsonrpc":"2.0","method":"notifications/message"})";
    const QByteArray resultArray = R"({"jsonrpc":"2.0","id":"C1","result":[]})";
    const QByteArray head = R"({"jsonrpc":"2.0","id":"C1","result":{"pad":")";
    const QByteArray tail = R"("}})";
    // Fills the result so that the body, with its quotes and braces, is exactly responseLimit
    // bytes long. The row over the limit adds one space, which JSON allows after the value, so its
    // size alone can make it fail.
    const QByteArray exact = head + QByteArray(MCPTransport::responseLimit - head.size() - tail.size(), 'x') + tail;
    const HttpFailureRow rows[] = {
        {"401", [] { return QList<FakeResponse>{FakeResponse::text("no", 401)}; },
         QStringLiteral("MCP 服务返回 HTTP 401，请检查令牌或重新登录。")},
        {"403", [] { return QList<FakeResponse>{FakeResponse::text("no", 403)}; },
         QStringLiteral("MCP 服务返回 HTTP 403，请检查账号是否有权访问此服务。")},
        {"redirect", [] { return QList<FakeResponse>{FakeResponse::text("", 307).header("Location", "https://x.example/")}; },
         QStringLiteral("MCP 服务发生重定向，请直接配置最终地址。")},
        {"server error", [] { return QList<FakeResponse>{FakeResponse::text("", 500)}; },
         QStringLiteral("MCP 服务返回 HTTP 500。请检查端点地址和授权。")},
        {"notification answered 200", [] { return QList<FakeResponse>{initializeReply(), FakeResponse::text("", 200)}; },
         QStringLiteral("MCP 服务返回 HTTP 200。请检查端点地址和授权。")},
        {"session id with a space", [] { return QList<FakeResponse>{initializeReply("a b")}; },
         QStringLiteral("MCP 服务返回了无效的会话标识。")},
        {"session id of 1025 bytes", [] { return QList<FakeResponse>{initializeReply(QByteArray(1025, 's'))}; },
         QStringLiteral("MCP 服务返回了无效的会话标识。")},
        {"old protocol version",
         [] { return QList<FakeResponse>{callReply(jsonText(resultFor(QStringLiteral("I1"), initializeResult(QStringLiteral("2024-11-05")))))}; },
         QStringLiteral("MCP 服务返回了不兼容的协议版本。")},
        {"no tools capability",
         [] {
             // Starts from a valid result and empties the capabilities alone, so the protocol
             // version cannot be the cause of the refusal.
             QJsonObject result = initializeResult();
             result.insert(QStringLiteral("capabilities"), QJsonObject());
             return QList<FakeResponse>{callReply(jsonText(resultFor(QStringLiteral("I1"), result)))};
         },
         QStringLiteral("该 MCP 服务未声明工具能力。")},
        {"plain text", [] { return QList<FakeResponse>{initializeReply(), accepted(), callReply("hi", "text/plain")}; },
         QStringLiteral("MCP 服务应返回 application/json 或 text/event-stream。")},
        {"batch", [] { return QList<FakeResponse>{initializeReply(), accepted(), callReply("[]")}; },
         QStringLiteral("MCP 消息格式无效。")},
        {"only a notification", [noteOnly] { return QList<FakeResponse>{initializeReply(), accepted(), callReply(noteOnly)}; },
         QStringLiteral("MCP 未返回与本次请求匹配的结果。")},
        {"error with code", [errorBody] { return QList<FakeResponse>{initializeReply(), accepted(), callReply(errorBody)}; },
         QStringLiteral("MCP 服务错误（-32602）：bad")},
        {"error without code", [bareError] { return QList<FakeResponse>{initializeReply(), accepted(), callReply(bareError)}; },
         QStringLiteral("MCP 服务错误（?）：无说明")},
        {"result not an object", [resultArray] { return QList<FakeResponse>{initializeReply(), accepted(), callReply(resultArray)}; },
         QStringLiteral("MCP 未返回结果对象。")},
        {"JSON body of 2 MiB is read whole", [exact] { return QList<FakeResponse>{initializeReply(), accepted(), callReply(exact), FakeResponse::text({}, 200)}; },
         QString()},
        {"JSON body over 2 MiB",
         [exact] { return QList<FakeResponse>{initializeReply(), accepted(), callReply(exact + " ")}; },
         QStringLiteral("MCP 返回内容过大。")},
        {"event stream over 2 MiB",
         [] {
             // A single comment line of responseLimit + 3 bytes: two in front and a line feed
             // behind. A comment yields no message, so the limit has to count the bytes of the
             // stream and not the size of its events.
             return QList<FakeResponse>{initializeReply(), accepted(),
                                        FakeResponse::eventStream({{": " + QByteArray(MCPTransport::responseLimit, 'x') + "\n"}})};
         },
         QStringLiteral("MCP 事件流内容过大。")},
        {"event stream ends before the result's blank line",
         [] {
             // The data line is complete and has the right id, but a blank line has to follow
             // before the event counts. With a single line feed at the end, the result is not
             // delivered.
             return QList<FakeResponse>{initializeReply(), accepted(),
                                        FakeResponse::eventStream({{"data: {\"jsonrpc\":\"2.0\",\"id\":\"C1\",\"result\":{}}\n"}},
                                                                  FakeResponse::Ending::Complete)};
         },
         QStringLiteral("MCP 未返回与本次请求匹配的结果。")},
    };
    for (const auto& row : rows) {
        // A row that fails in the handshake does not use C1. Without a new queue, the next row's
        // initialize would take that id and no longer match its reply.
        mcpwire::queueRequestIdsForTesting({QStringLiteral("I1"), QStringLiteral("C1")});
        // A server for each row keeps unused replies and recorded requests out of the next one.
        FakeModelServer fake;
        for (auto& reply : row.replies())
            fake.enqueue(reply);
        MCPTransport transport(QUrl(fake.baseUrl() + QStringLiteral("/mcp")), QString());
        EXPECT_EQ(failureOf(session(&transport)), row.expected) << row.name;
        // Needed where session threw before its own stop; after the row that succeeds it is a
        // second stop, which must do no harm.
        async::runBlocking(transport.stop());
    }
}

// A 401 raises a type of its own that carries the status, so a caller can react to a refused token
// without reading the message. The exception keeps that type on its way through runBlocking.
TEST_F(MCPTransportTest, RefusedTokenIsAnAuthorizationError)
{
    server.enqueue(FakeResponse::text("no", 401));
    MCPTransport transport(endpoint(), QStringLiteral("wrong"));
    try {
        async::runBlocking(transport.start());
        FAIL() << "no error";
    } catch (const MCPAuthorizationError& error) {
        EXPECT_EQ(error.status(), 401);
    }
    async::runBlocking(transport.stop());
    // Without a session id stop sends nothing.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MCPTransportTest, ServerThatNeverAnswersTimesOutAfterSixtySeconds)
{
    ManualClock clock;
    server.enqueue(FakeResponse::eventStream({}, FakeResponse::Ending::Stall));
    MCPTransport transport(endpoint(), QString());
    auto started = transport.start();
    // The request reaches the server through the event loop, so the clock stands still until it
    // has arrived.
    ASSERT_TRUE(pumpUntil([&] { return !server.requests().isEmpty(); }));
    // One millisecond before the limit the task must still be waiting. Running the event loop
    // gives a time-out that fired too early the chance to show.
    clock.advance(MCPTransport::requestTimeoutMs - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(started.isReady());
    clock.advance(1);
    EXPECT_EQ(failureOf(std::move(started)), QStringLiteral("网络请求超时。"));
    async::runBlocking(transport.stop());
}

TEST_F(MCPTransportTest, StopDeletesTheSessionWithinTwoSeconds)
{
    ManualClock clock;
    server.enqueue(initializeReply());
    server.enqueue(accepted());
    // The DELETE gets no answer at all, not even a status line.
    FakeResponse silent = FakeResponse::eventStream({}, FakeResponse::Ending::Stall);
    // Ten minutes of delay are far longer than the test runs, so stop can end through its own time
    // limit alone.
    silent.delayMs = 600000;
    server.enqueue(silent);
    MCPTransport transport(endpoint(), QString());
    async::runBlocking(transport.start());
    // The task starts running when it is created, so the DELETE goes out while the test keeps
    // control and can watch it.
    auto stopping = transport.stop();
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() >= 3; }));
    EXPECT_EQ(server.requests().at(2).method, QByteArray("DELETE"));
    EXPECT_EQ(server.requests().at(2).header("Mcp-Session-Id"), QByteArray("sess-1"));
    // With the clock not yet moved, stop is still waiting for the answer.
    EXPECT_FALSE(stopping.isReady());
    clock.advance(MCPTransport::closeTimeoutMs);
    // Running out of time is not an error here: stop finishes normally, which failureOf reports as
    // an empty text.
    EXPECT_EQ(failureOf(std::move(stopping)), QString());
}

}  // namespace
