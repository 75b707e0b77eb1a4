/*
 * Drives the loopback listener of the browser sign-in from the browser's side. The first test
 * feeds raw request texts to the static check; the others run a real wait and speak to its port
 * over TCP. There, start() launches the wait as a coroutine and pumps events until the launcher
 * callback has stored the redirect address and state, from which the tests build their requests.
 * exchange() then sends bytes and collects the reply, and the wait's outcome lands in the fields
 * of Sign. Wait and test take turns on the event loop, so a result shows up only after pumping.
 */
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "drive/DriveErrors.h"
#include "drive/DriveLoopback.h"
#include "support/EventPump.h"

#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A wait on a loopback that runs in the background; the test plays the browser.
struct Sign {
    // The coroutine started by start() keeps a raw pointer to this object, so a Sign has to
    // outlive its wait; the tests pump until ended is true before they leave the scope.
    DriveLoopback loopback;
    CancellationToken cancel;
    QString redirect;
    QString state;
    // What the launcher reports to wait(). Set it to false before start() to play a system browser
    // that can't be opened.
    bool launchResult = true;
    // Set after success and after both handled failures, so it says only that the wait is over;
    // code or error tells how.
    bool ended = false;
    std::optional<DriveLoopback::Code> code;
    QString error;

    void start()
    {
        // The lambda captures nothing and takes the object as a parameter, because a coroutine's
        // parameters are copied into its frame, while captures would die with the temporary
        // closure at the first suspension.
        async::launch([](Sign* self) -> QCoro::Task<> {
            try {
                self->code = co_await self->loopback.wait(
                    [self](const QString& uri, const QString& s) {
                        self->redirect = uri;
                        self->state = s;
                        return self->launchResult;
                    },
                    self->cancel);
            } catch (const UserFacingError& e) {
                self->error = e.message();
            } catch (const Cancelled&) {
                self->error = QStringLiteral("cancelled");
            }
            self->ended = true;
        }(this));
        // Waiting for the redirect alone would hang if the wait failed before it called the
        // launcher, hence the second condition.
        pumpUntil([this] { return !redirect.isEmpty() || ended; });
    }
    // Valid only once start() has stored a redirect: QUrl gives -1 for a missing port, which this
    // cast would turn into 65535.
    quint16 port() const { return quint16(QUrl(redirect).port()); }
    QByteArray request(const QString& query, const QByteArray& host = {}) const
    {
        // A host passed in replaces the whole header line, name included and without its line end,
        // so that tests can vary the spelling of the name as well as the value.
        const QByteArray h = host.isEmpty() ? "Host: 127.0.0.1:" + QByteArray::number(port()) : host;
        return "GET /oauth2/callback?" + query.toUtf8() + " HTTP/1.1\r\n" + h + "\r\n\r\n";
    }
};

// Sends the pieces on one connection and returns all it got back before the close.
QByteArray exchange(quint16 port, const QList<QByteArray>& pieces, bool* connectedOut = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The kernel completes the handshake from the listen queue, so this blocking call succeeds
    // before the loopback has had a turn to accept. A successful connect therefore doesn't mean
    // that the connection was taken on.
    const bool connected = socket.waitForConnected(3000);
    if (connectedOut)
        *connectedOut = connected;
    if (!connected)
        return {};
    for (const QByteArray& piece : pieces) {
        socket.write(piece);
        socket.flush();
        pumpUntil([&] { return socket.bytesToWrite() == 0; }, 2000);
        // The condition is never true, so this just runs the event loop for 30 ms. It gives the
        // loopback time to read this piece by itself; otherwise the pieces could merge into a
        // single read and the split would test nothing.
        pumpUntil([] { return false; }, 30);
    }
    QByteArray answer;
    // Reads until the peer closes, or for 5000 ms at most. A connection left open thus yields what
    // has come so far instead of hanging the test.
    pumpUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    answer += socket.readAll();
    return answer;
}

TEST(DriveLoopbackCheck, RequestsThatAreNoCallback)
{
    const QString state = QStringLiteral("S1");
    const quint16 port = 4242;
    const QByteArray host = "\r\nHost: 127.0.0.1:4242\r\n\r\n";
    // Most rows spoil one detail of a request that would otherwise pass. They expect nullopt,
    // meaning "not our callback, keep waiting", as opposed to an Outcome with false, which ends
    // the sign-in.
    const std::pair<QByteArray, const char*> absent[] = {
        {"GET /oauth2/callback?code=a&state=S1 HTTP/1.1\r\nHost: localhost:4242\r\n\r\n", "localhost"},
        {"GET /oauth2/callback?code=a&state=S1 HTTP/1.1\r\nHost:127.0.0.1:4242\r\n\r\n", "no blank"},
        {"GET /oauth2/callback?code=a&state=S1 HTTP/1.1\r\nHost: 127.0.0.1:4243\r\n\r\n", "other port"},
        {"POST /oauth2/callback?code=a&state=S1 HTTP/1.1" + host, "post"},
        {"GET /oauth2/callback HTTP/1.1" + host, "no query"},
        {"GET /favicon.ico HTTP/1.1" + host, "favicon"},
        {"GET /oauth2/callbackx?code=a&state=S1 HTTP/1.1" + host, "other path"},
        {"GET /oauth2/callback?state=S1 HTTP/1.1" + host, "no code"},
        {"GET /oauth2/callback?code=&state=S1 HTTP/1.1" + host, "empty code"},
        {"GET /oauth2/callback?code=a&state=S2 HTTP/1.1" + host, "wrong state"},
        {"GET /oauth2/callback?code=a&state=S1&state=S1 HTTP/1.1" + host, "repeated state"},
        {"GET /oauth2/callback?code=a&state HTTP/1.1" + host, "value-less state"},
        {"GET /oauth2/callback?code=a HTTP/1.1" + host, "missing state"},
    };
    for (const auto& [request, label] : absent)
        EXPECT_EQ(DriveLoopback::check(request, state, port), std::nullopt) << label;

    using Outcome = DriveLoopback::Outcome;
    // The header name may be in capitals although its value is matched strictly, and the code
    // comes back percent-decoded: a%2Fb becomes a/b.
    EXPECT_EQ(DriveLoopback::check("GET /oauth2/callback?code=a%2Fb&state=S1 HTTP/1.1\r\nHOST: 127.0.0.1:4242\r\n\r\n", state, port),
              (Outcome{true, "a/b"}));
    EXPECT_EQ(DriveLoopback::check("GET /oauth2/callback?error=unavailable&state=S1 HTTP/1.1" + host, state, port),
              (Outcome{false, QStringLiteral("发布方尚未开通此插件的浏览器授权，无需提供密钥。")}));
    // An error wins over a code in the same request, so this must not count as a success.
    EXPECT_EQ(DriveLoopback::check("GET /oauth2/callback?code=a&error=access_denied&state=S1 HTTP/1.1" + host, state, port),
              (Outcome{false, QStringLiteral("登录已取消或未获授权。")}));
    // An error parameter without a value is still an error and falls back to the general message.
    EXPECT_EQ(DriveLoopback::check("GET /oauth2/callback?error&state=S1 HTTP/1.1" + host, state, port),
              (Outcome{false, QStringLiteral("登录已取消或未获授权。")}));
}

TEST(DriveLoopbackWait, AStrayRequestGetsTheBadRequestPageAndTheCallbackStillEndsTheWait)
{
    Sign sign;
    sign.start();
    ASSERT_TRUE(sign.redirect.startsWith(QStringLiteral("http://127.0.0.1:")));
    ASSERT_TRUE(sign.redirect.endsWith(QStringLiteral("/oauth2/callback")));
    // 32 bytes are 256 bits; at 6 bits per base64 character that takes 43 characters without
    // padding.
    EXPECT_EQ(sign.state.size(), 43);

    const QByteArray favicon =
        exchange(sign.port(), {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(sign.port()) + "\r\n\r\n"});
    EXPECT_TRUE(favicon.startsWith("HTTP/1.1 400 Bad Request\r\n"));
    // The page text has five characters of three UTF-8 bytes each, 15 in all. The header has to
    // count bytes, not characters.
    EXPECT_TRUE(favicon.contains("Content-Length: 15\r\n"));
    EXPECT_TRUE(favicon.endsWith(QStringLiteral("无效请求。").toUtf8()));
    const QByteArray wrongHost = exchange(sign.port(), {sign.request("code=abc&state=" + sign.state, "Host: localhost:" + QByteArray::number(sign.port()))});
    EXPECT_TRUE(wrongHost.startsWith("HTTP/1.1 400 "));
    // Neither stray request may end the wait, or another local page could break off a running
    // sign-in.
    EXPECT_FALSE(sign.ended);

    // The callback in pieces, the Host header in capitals.
    const QByteArray callback = sign.request("code=abc&state=" + sign.state, "HOST: 127.0.0.1:" + QByteArray::number(sign.port()));
    // The cuts fall after "GET /oauth" and four characters into the state value, so no piece but
    // the last holds a complete header, and the loopback has to join them.
    const QByteArray answer = exchange(sign.port(), {callback.left(10), callback.mid(10, 30), callback.mid(40)});
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(answer.contains("Content-Length: 46\r\n"));
    EXPECT_TRUE(answer.contains("Cache-Control: no-store\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return sign.ended; }));
    ASSERT_TRUE(sign.code);
    EXPECT_EQ(sign.code->code, QStringLiteral("abc"));
    // The token request has to repeat the redirect address of the authorization request exactly,
    // which is why the result carries it along with the code.
    EXPECT_EQ(sign.code->redirectURI, sign.redirect);
    EXPECT_FALSE(sign.loopback.listening());

    // A second callback after the end finds the port closed.
    bool connected = true;
    const QByteArray late = exchange(sign.port(), {callback}, &connected);
    EXPECT_TRUE(late.isEmpty());
}

TEST(DriveLoopbackWait, AnErrorCallbackEndsWithItsMessage)
{
    const std::pair<const char*, QString> cases[] = {
        {"error=unavailable", QStringLiteral("发布方尚未开通此插件的浏览器授权，无需提供密钥。")},
        {"error=access_denied", QStringLiteral("登录已取消或未获授权。")},
    };
    for (const auto& [query, message] : cases) {
        Sign sign;
        sign.start();
        const QByteArray answer = exchange(sign.port(), {sign.request(QString::fromLatin1(query) + "&state=" + sign.state)});
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));
        // Both outcomes answer with status 200, so the length, 47 here against 46 after a success,
        // is what tells the two pages apart.
        EXPECT_TRUE(answer.contains("Content-Length: 47\r\n"));
        ASSERT_TRUE(pumpUntil([&] { return sign.ended; }));
        EXPECT_EQ(sign.error, message);
    }
}

TEST(DriveLoopbackWait, AnOversizedHeaderIsClosedUnansweredAndANinthConnectionAtOnce)
{
    Sign sign;
    sign.start();
    // The state and code are right and the Host header is correct, so only the size, with 16400
    // bytes of padding, can be the reason for the refusal.
    const QByteArray big = "GET /oauth2/callback?code=a&state=" + sign.state.toUtf8() + " HTTP/1.1\r\nX-Pad: " +
        QByteArray(16'400, 'p') + "\r\nHost: 127.0.0.1:" + QByteArray::number(sign.port()) + "\r\n\r\n";
    EXPECT_TRUE(exchange(sign.port(), {big.left(8000), big.mid(8000)}).isEmpty());
    // The oversized request cost its sender the connection, not the user the sign-in.
    EXPECT_FALSE(sign.ended);

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, sign.port());
        ASSERT_TRUE(idle.back()->waitForConnected(3000));
    }
    // Lets the loopback accept all eight first, so that the ninth meets a full house rather than a
    // queue.
    pumpUntil([] { return false; }, 100);
    QTcpSocket ninth;
    ninth.connectToHost(QHostAddress::LocalHost, sign.port());
    ASSERT_TRUE(ninth.waitForConnected(3000));
    EXPECT_TRUE(pumpUntil([&] { return ninth.state() == QAbstractSocket::UnconnectedState; }, 5000));
    // The newcomer is turned away and no older connection is dropped for it. It also shows that
    // the oversized connection no longer takes up a place.
    for (auto& socket : idle)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);

    // A connection that sat idle at the limit can still deliver the callback.
    idle.front()->write(sign.request("code=z&state=" + sign.state));
    ASSERT_TRUE(pumpUntil([&] { return sign.ended; }));
    EXPECT_EQ(sign.code->code, QStringLiteral("z"));
    // Every connection is closed with the wait.
    EXPECT_TRUE(pumpUntil([&] {
        return std::all_of(idle.begin() + 1, idle.end(), [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    }));
}

TEST(DriveLoopbackWait, TimeOutCancellationAndARefusedLaunchEachCloseThePort)
{
    {
        // Nothing is handed this clock, so creating it is what puts it in force; it has to exist
        // before start() arms the timeout.
        ManualClock clock;
        Sign sign;
        sign.start();
        const quint16 port = sign.port();
        // Stops one millisecond short of the limit, where the wait must still be running; the next
        // step of 1 reaches it exactly.
        clock.advance(DriveLoopback::timeoutMs - 1);
        pumpUntil([] { return false; }, 20);
        EXPECT_FALSE(sign.ended);
        clock.advance(1);
        ASSERT_TRUE(pumpUntil([&] { return sign.ended; }));
        EXPECT_EQ(sign.error, QStringLiteral("浏览器授权等待超时，请重试。"));
        bool connected = true;
        // With no pieces to send, exchange() serves as a plain probe of whether the port still
        // accepts.
        exchange(port, {}, &connected);
        EXPECT_FALSE(connected);
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
    {
        Sign sign;
        sign.start();
        sign.cancel.cancel();
        ASSERT_TRUE(pumpUntil([&] { return sign.ended; }));
        EXPECT_EQ(sign.error, QStringLiteral("cancelled"));
        EXPECT_FALSE(sign.loopback.listening());
    }
    {
        Sign sign;
        sign.launchResult = false;
        sign.start();
        ASSERT_TRUE(pumpUntil([&] { return sign.ended; }));
        EXPECT_EQ(sign.error, QStringLiteral("未能打开系统浏览器。"));
        EXPECT_FALSE(sign.loopback.listening());
    }
}

}  // namespace
