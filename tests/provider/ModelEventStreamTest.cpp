/*
 * Checks how the event stream reader bounds, stops and pauses a stream, using a fake server on
 * real connections. readStream opens a transfer, hands each payload to a callback that stores it,
 * and ends the read once enough have come. The test starts that coroutine without awaiting it and
 * pumps the event loop until the Read it points to is marked done. That Read must therefore
 * outlive the coroutine.
 */
#include "ModelTurnHarness.h"
#include "QtPrinters.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/OneShotWait.h"
#include "provider/ConnectionError.h"
#include "provider/HttpTransfer.h"
#include "provider/ModelEventStream.h"

#include <gtest/gtest.h>

namespace {

struct Read {
    std::optional<QJsonObject> reply;
    std::exception_ptr error;
    bool done = false;
    QStringList payloads;

    QString errorMessage() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const UserFacingError& e) {
            return e.message();
        } catch (...) {
            return QStringLiteral("other");
        }
        return {};
    }
};

// The URL and the hook are taken by value because a coroutine copies its parameters into its
// frame; references could dangle after the first suspension.
QCoro::Task<> readStream(QString url, std::function<QCoro::Task<>()> waitForResume, int stopAfter, Read* out)
{
    try {
        auto transfer = co_await HttpTransfer::open(ModelSession::standard(), QNetworkRequest(QUrl(url)), "GET", {}, CancellationToken::none());
        out->reply = co_await ModelEventStream::read(
            transfer, ModelEventStream::idleTimeoutMs, waitForResume,
            [out, stopAfter](const QString& payload) -> std::optional<QJsonObject> {
                out->payloads.append(payload);
                // With stopAfter 2, the first payload returns nullopt and reading goes on; the
                // second returns {"events": 2}, which becomes the reply.
                if (out->payloads.size() >= stopAfter)
                    return QJsonObject{{"events", int(out->payloads.size())}};
                return std::nullopt;
            },
            CancellationToken::none());
    } catch (...) {
        out->error = std::current_exception();
    }
    // Set last on both paths, so whoever sees done also finds the reply or the error in place.
    out->done = true;
}

QCoro::Task<> waitGate(std::shared_ptr<OneShotWait<bool>> gate, int* waits)
{
    // Counted before the wait, so a test can tell that the reader is now held at this gate.
    ++*waits;
    co_await gate->wait();
}

// An event whose data line holds lineBytes bytes.
QByteArray eventWithLine(qsizetype lineBytes)
{
    // The head takes 12 bytes and the tail 2, so lineBytes 100 gives 86 x's; the two closing
    // newlines are not counted.
    const QByteArray head = "data: {\"p\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(lineBytes - head.size() - tail.size(), 'x') + tail + "\n\n";
}

// One event may hold up to its bound, and the whole stream up to its own,
// which counts every byte, comments too.
TEST(ModelEventStream, BoundsOfAnEventAndOfTheStream)
{
    const QByteArray comment = ": " + QByteArray(1024 * 1024 - 3, '.') + "\n";
    QList<FakeResponse::Piece> flood;
    // Each comment is exactly 1 MiB, and the loop stops only after the total has passed the bound.
    for (qint64 sent = 0; sent <= ModelEventStream::maxStreamBytes; sent += comment.size())
        flood.append({comment});
    flood.append({eventWithLine(100)});
    struct Row {
        const char* name;
        QList<FakeResponse::Piece> pieces;
        QString error;
    };
    // The third row drops the closing quote, brace and both newlines, leaving bound + 1 bytes with
    // no line end, so the refusal cannot wait for one.
    const QList<Row> rows{
        {"an event at its bound", {{eventWithLine(ModelEventStream::maxEventBytes)}}, {}},
        {"an event past its bound", {{eventWithLine(ModelEventStream::maxEventBytes + 1)}}, "模型回复过大。"},
        {"a line past the bound before it ends",
         {{eventWithLine(ModelEventStream::maxEventBytes + 3).chopped(4)}}, "模型回复过大。"},
        {"a stream past its bound", flood, "模型回复过大。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeModelServer server;
        server.enqueue(FakeResponse::eventStream(row.pieces, FakeResponse::Ending::Stall));
        Read read;
        readStream(server.baseUrl() + "/s", {}, 1, &read);
        ASSERT_TRUE(pumpUntil([&] { return read.done; }, 60'000));
        EXPECT_EQ(read.errorMessage(), row.error);
        EXPECT_EQ(bool(read.reply), row.error.isEmpty());
    }
}

TEST(ModelEventStream, AReplyEndsTheReadAtOnce)
{
    FakeModelServer server;
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"}, true, 0),
                                             FakeResponse::Ending::Stall));
    Read read;
    readStream(server.baseUrl() + "/s", {}, 2, &read);
    ASSERT_TRUE(pumpUntil([&] { return read.done; }));
    EXPECT_EQ(read.payloads.size(), 2);
}

TEST(ModelEventStream, APausedRunDoesNotTripTheWatchdog)
{
    ManualClock clock;
    FakeModelServer server;
    server.enqueue(FakeResponse::eventStream({{"data: {\"a\":1}\n\n"}, {"data: {\"b\":2}\n\n", 100}, {"data: {\"c\":3}\n\n", 100}}));
    QList<std::shared_ptr<OneShotWait<bool>>> gates;
    for (int i = 0; i < 3; ++i)
        gates.append(std::make_shared<OneShotWait<bool>>());
    // Only the middle gate stays closed, so the first and third events pass straight through.
    gates[0]->complete(true);
    gates[2]->complete(true);
    int waits = 0;
    Read read;
    // The gate is picked before waitGate raises the count, so call n gets gate n; a fourth call
    // would index past the list.
    readStream(server.baseUrl() + "/s", [gates, &waits]() { return waitGate(gates[waits], &waits); }, 3, &read);
    // The second event is held at the closed gate for far longer than the idle time-out.
    ASSERT_TRUE(pumpUntil([&] { return waits == 2; }));
    clock.advance(60'000);
    // The predicate is never true, so this just runs the loop for a while, giving a wrongly
    // tripped watchdog the chance to end the read.
    pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(read.done);
    gates[1]->complete(true);
    ASSERT_TRUE(pumpUntil([&] { return read.done; }));
    ASSERT_TRUE(read.reply) << read.errorMessage().toStdString();
    EXPECT_EQ(read.payloads.size(), 3);
}

}  // namespace
