#include "QtPrinters.h"

#include "base/Errors.h"
#include "provider/HttpTransfer.h"
#include "provider/NetworkError.h"
#include "provider/StreamPump.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// What a reader saw of one transfer.
struct Outcome {
    int status = -1;
    QByteArray contentType;
    QByteArray body;
    int reads = 0;  // chunks read() returned
    std::optional<int> errorCode;
    bool done = false;
};

QNetworkRequest request(const QString& url, bool stream)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", stream ? "text/event-stream, application/json" : "application/json");
    return request;
}

QCoro::Task<> readAll(QNetworkRequest request, Outcome* out)
{
    try {
        auto transfer = co_await HttpTransfer::open(ModelSession::standard(), request, "POST", "{}", CancellationToken::none());
        out->status = transfer->status();
        out->contentType = transfer->header("Content-Type");
        while (auto chunk = co_await transfer->read()) {
            out->body += *chunk;
            ++out->reads;
        }
    } catch (const NetworkError& error) {
        out->errorCode = error.code();
    } catch (...) {
        out->errorCode = 1;
    }
    out->done = true;
}

Outcome run(const QNetworkRequest& request)
{
    Outcome out;
    readAll(request, &out);
    EXPECT_TRUE(pumpUntil([&] { return out.done; }));
    return out;
}

QList<QByteArray> payloads(int count)
{
    QList<QByteArray> list;
    for (int i = 0; i < count; ++i)
        list.append("{\"i\":" + QByteArray::number(i) + ",\"text\":\"片段\"}");
    return list;
}

TEST(StreamPump, AStreamOfSmallChunksArrivesWholeInOneHandOverAFrame)
{
    FakeModelServer server;
    const QList<FakeResponse::Piece> events = FakeResponse::sseEvents(payloads(150), true, 2);
    QByteArray expected;
    for (const FakeResponse::Piece& piece : events)
        expected += piece.bytes;
    server.enqueue(FakeResponse::eventStream(events));

    QElapsedTimer clock;
    clock.start();
    const Outcome out = run(request(server.baseUrl() + "/v1/chat/completions", true));
    const qint64 elapsed = clock.elapsed();
    ASSERT_FALSE(out.errorCode);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.contentType, "text/event-stream");
    EXPECT_EQ(out.body, expected);
    // 151 chunks over at least 300 ms; the pump hands over at most once a frame, and once more at the end.
    EXPECT_GE(elapsed, 300);
    EXPECT_LE(out.reads, elapsed / StreamPump::handOverMs + 2) << "in " << elapsed << " ms";
}

TEST(StreamPump, AnswersAndFailuresAreThoseOfTheOrdinaryTransfer)
{
    struct Case {
        const char* name;
        std::function<FakeResponse()> response;
    };
    const QList<Case> cases{
        {"error status", [] { return FakeResponse::json(QJsonObject{{"error", "busy"}}, 503); }},
        {"whole body", [] { return FakeResponse::text("plain words", 200, "application/json"); }},
        {"cut stream",
         [] { return FakeResponse::eventStream(FakeResponse::sseEvents(payloads(3), false, 5), FakeResponse::Ending::Cut); }},
    };
    for (const Case& c : cases) {
        FakeModelServer server;
        server.enqueue(c.response());
        server.enqueue(c.response());
        const Outcome pumped = run(request(server.baseUrl() + "/v1/x", true));
        const Outcome ordinary = run(request(server.baseUrl() + "/v1/x", false));
        EXPECT_EQ(pumped.status, ordinary.status) << c.name;
        EXPECT_EQ(pumped.body, ordinary.body) << c.name;
        EXPECT_EQ(pumped.errorCode, ordinary.errorCode) << c.name;
        EXPECT_NE(pumped.status, -1) << c.name;
    }

    // Nobody listening.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/v1/x").arg(closed.serverPort());
    closed.close();
    const Outcome refused = run(request(url, true));
    EXPECT_EQ(refused.errorCode, NetworkError::cannotConnectToHost);
    EXPECT_EQ(refused.status, -1);
}

QCoro::Task<> openThen(QNetworkRequest request, std::shared_ptr<HttpTransfer>* out, bool* opened)
{
    *out = co_await HttpTransfer::open(ModelSession::standard(), request, "POST", "{}", CancellationToken::none());
    *opened = true;
}

TEST(StreamPump, CancellingOrDroppingAStreamClosesItsConnection)
{
    for (const bool drop : {false, true}) {
        FakeModelServer server;
        server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents(payloads(2), false), FakeResponse::Ending::Stall));
        std::shared_ptr<HttpTransfer> transfer;
        bool opened = false;
        openThen(request(server.baseUrl() + "/v1/x", true), &transfer, &opened);
        ASSERT_TRUE(pumpUntil([&] { return opened; }));
        ASSERT_TRUE(pumpUntil([&] { return server.openConnections() == 1; }));
        if (drop) {
            transfer.reset();
        } else {
            transfer->cancel();
            Outcome after;
            [](std::shared_ptr<HttpTransfer> t, Outcome* o) -> QCoro::Task<> {
                try {
                    while (co_await t->read()) {
                    }
                } catch (const NetworkError& error) {
                    o->errorCode = error.code();
                }
                o->done = true;
            }(transfer, &after);
            ASSERT_TRUE(pumpUntil([&] { return after.done; }));
            EXPECT_EQ(after.errorCode, NetworkError::cancelled);
        }
        EXPECT_TRUE(pumpUntil([&] { return server.openConnections() == 0; }, 5000)) << (drop ? "dropped" : "cancelled");
    }
}

}  // namespace
