/*
 * Posts requests to a local scripted server and checks both what the client receives and what the
 * server recorded. readStream() collects each chunk with its arrival time, and runBlocking()
 * drives it to its end, so the lists and error codes passed by pointer are complete when the
 * checks run. Responses are queued before the requests that use them, in the order in which they
 * are to be served.
 */
#include "base/Async.h"
#include "support/FakeModelServer.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

namespace {

struct Arrival {
    QByteArray bytes;
    qint64 atMs;
};

QCoro::Task<> readStream(QNetworkAccessManager* manager, QUrl url, QByteArray body, QList<Arrival>* arrivals,
                         QNetworkReply::NetworkError* error)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer test-key");
    QNetworkReply* reply = manager->post(request, body);
    QElapsedTimer clock;
    clock.start();
    while (!reply->isFinished()) {
        // The wait also ends after 5 s without data, after which the loop looks at isFinished()
        // again; an empty read adds no arrival.
        co_await qCoro(reply).waitForReadyRead(5000);
        const QByteArray chunk = reply->readAll();
        if (!chunk.isEmpty())
            arrivals->append({chunk, clock.elapsed()});
    }
    // The reply can finish with bytes still buffered, and the loop then ends before reading them.
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty())
        arrivals->append({rest, clock.elapsed()});
    *error = reply->error();
    // Deletion is left to the event loop because the coroutine may be running inside one of the
    // reply's own signals.
    reply->deleteLater();
}

// The network may merge or split pieces, so the tests compare the joined bytes and not the single
// chunks.
QByteArray joined(const QList<Arrival>& arrivals)
{
    QByteArray all;
    for (const auto& a : arrivals)
        all += a.bytes;
    return all;
}

}  // namespace

TEST(FakeModelServer, StreamsPiecesAtTheScriptedTimesAndRecordsTheRequest)
{
    FakeModelServer server;
    // The cuts fall inside the blank line that ends the first event and inside the [DONE] mark, so
    // pieces do not line up with events.
    server.enqueue(FakeResponse::eventStream({{"data: {\"a\":1}\n", 0}, {"\ndata: [DO", 150}, {"NE]\n\n", 150}}));
    QNetworkAccessManager manager;
    QList<Arrival> arrivals;
    // Starts as an error, so NoError below can only have come from readStream().
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    async::runBlocking(readStream(&manager, QUrl(server.baseUrl() + "/v1/chat/completions"), R"({"model":"m"})",
                                  &arrivals, &error));
    EXPECT_EQ(error, QNetworkReply::NoError);
    EXPECT_EQ(joined(arrivals), QByteArray("data: {\"a\":1}\n\ndata: [DONE]\n\n"));
    ASSERT_GE(arrivals.size(), 2);
    // The delays add up to 150 + 150 = 300 ms; the bound of 280 leaves 20 ms for timers that do
    // not start at the same instant.
    EXPECT_GE(arrivals.last().atMs, 280) << "the last piece is sent only after both delays";
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    // The header was sent as "Authorization" and is found here by its lower-case name.
    EXPECT_EQ(request.header("authorization"), "Bearer test-key");
    EXPECT_EQ(request.json().value("model").toString(), QStringLiteral("m"));
}

TEST(FakeModelServer, StatusHeadersAndCutStreams)
{
    FakeModelServer server;
    server.enqueue(FakeResponse::json(QJsonObject{{"error", "busy"}}, 429).header("Retry-After", "3"));
    server.enqueue(FakeResponse::eventStream({{"data: {\"partial\"", 0}}, FakeResponse::Ending::Cut));
    QNetworkAccessManager manager;

    QList<Arrival> first;
    QNetworkReply::NetworkError firstError{};
    async::runBlocking(readStream(&manager, QUrl(server.baseUrl() + "/x"), "{}", &first, &firstError));
    // Qt has no error code of its own for status 429 and reports this general one; the body can
    // still be read.
    EXPECT_EQ(firstError, QNetworkReply::UnknownContentError);
    EXPECT_EQ(joined(first), QByteArray(R"({"error":"busy"})"));

    QList<Arrival> second;
    QNetworkReply::NetworkError secondError{};
    async::runBlocking(readStream(&manager, QUrl(server.baseUrl() + "/x"), "{}", &second, &secondError));
    // Qt may or may not flag a chunked body cut at a chunk boundary; the client
    // sees the partial event and never the end of the stream.
    EXPECT_EQ(joined(second), QByteArray("data: {\"partial\""));
    EXPECT_EQ(server.requests().size(), 2);
}
