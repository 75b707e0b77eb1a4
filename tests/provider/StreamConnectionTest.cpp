/*
 * Sends real requests through StreamConnection to a scripted HTTP server and checks what its sink
 * reported. Each row scripts the server connection by connection and lists one expected outcome
 * per request; the requests of a row run in turn over one IdleConnections, so each can meet what
 * the one before it left behind. The counts of accepted connections and of requests read then show
 * whether a connection was reused, replaced or a request sent again, which the outcomes alone
 * would not reveal. Byte-building helpers supply the framing, the compressed bodies and heads of
 * exact size.
 */
#include "provider/HttpResponseParser.h"
#include "provider/IdleConnections.h"
#include "provider/StreamConnection.h"
#include "support/EventPump.h"
#include "support/ScriptedHttpServer.h"
#include "support/SelfSignedCertificate.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using After = ScriptedHttpServer::After;
using Answer = ScriptedHttpServer::Answer;
using Connection = ScriptedHttpServer::Connection;
using Error = QNetworkReply::NetworkError;

// What the own reader reported of one request.
struct Outcome {
    int status = -1;  // -1: no head
    QByteArray body;
    Error error = Error::NoError;
    bool fellBack = false;
    // Compares all four members, so a row that leaves fellBack at false also fails when the reader
    // hands its request over.
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    // Some bodies run to megabytes, so a failure prints the first 60 bytes and the full size.
    QByteArray body = o.body.left(60);
    if (o.body.size() > 60)
        body += "...(" + QByteArray::number(o.body.size()) + " bytes)";
    return os << "{status " << o.status << ", body '" << body.toStdString() << "', error " << int(o.error)
              << (o.fellBack ? ", fell back" : "") << "}";
}

// A certificate for 127.0.0.1 and localhost that the requests trust through their own settings.
struct Certificate {
    testsupport::SelfSignedCertificate self{QStringLiteral("tamsel reader test"), QStringLiteral("IP:127.0.0.1,DNS:localhost")};
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    // Stays false when no certificate could be made; the secure rows then skip instead of failing.
    bool made = false;

    Certificate()
    {
        made = self.made;
        if (!made)
            return;
        server.setLocalCertificate(self.certificate);
        server.setPrivateKey(self.key);
        // A self-signed certificate is its own issuer, so the client side has to hold it as an
        // authority for verification to succeed.
        client.addCaCertificates({self.certificate});
    }

    static const Certificate& shared()
    {
        // Made on first use and then shared, so a run without secure rows makes no certificate and
        // a run with several makes one.
        static const Certificate certificate;
        return certificate;
    }
};

// One request of a row, in turn over the same kept connections.
struct Ask {
    enum class Late { none, waiting, whileIdle };
    // Late::waiting: the server's late bytes reach the socket just before the
    // request starts, with no event in between; Late::whileIdle: events run a while after them.
    Late late = Late::none;
    // Replaces just the host of the server's address. "localhost" reaches the same port under
    // another name, which must not share a kept connection.
    QString host = QStringLiteral("127.0.0.1");
    // Applied last, after the TLS settings are in place, so it can alter them.
    std::function<void(QNetworkRequest&)> change;
};

struct ReaderRow {
    const char* name;
    // The outer list holds connections in the order they are accepted, the inner one the answers
    // given on each. So {{a, b}} is one connection answering twice, and {{a}, {b}} is two
    // connections answering once each.
    QList<Connection> script;
    QList<Outcome> expected;  // one a request
    int connections;          // the server accepted
    // Counts every sending, so a request sent again adds one here without adding an expected
    // outcome.
    int requests;             // the server read
    QList<Ask> asks = {};     // defaults for the requests not named
    bool tls = false;
    std::function<void(const ScriptedHttpServer&)> check = nullptr;
    bool partialBody = false;  // what arrives of the body before the failure is a start of the expected one
    friend void PrintTo(const ReaderRow& row, std::ostream* out) { *out << row.name; }
};

// Runs one request to its end and gathers the sink's calls. The callbacks hold references to the
// locals here; the connection is declared after those locals and so is destroyed before them. If
// neither end nor fallBack comes in time, the expectation fails and the outcome holds whatever had
// arrived.
Outcome fetch(QNetworkRequest request, IdleConnections* idle)
{
    Outcome out;
    bool ended = false;
    StreamConnection::Sink sink;
    sink.head = [&](int status, QList<QPair<QByteArray, QByteArray>>) { out.status = status; };
    // Appends, because the body may arrive in several calls; rows compare the joined bytes and not
    // how they were divided.
    sink.data = [&](QByteArray bytes) { out.body += bytes; };
    sink.end = [&](Error error, QString, std::optional<int>) {
        out.error = error;
        ended = true;
    };
    sink.fallBack = [&] {
        out.fellBack = true;
        ended = true;
    };
    request.setRawHeader("Accept", "text/event-stream");
    StreamConnection connection(request, "POST", "{\"stream\":true}", std::move(sink), idle);
    connection.start();
    EXPECT_TRUE(pumpUntil([&] { return ended; }, 10000));
    return out;
}

QByteArray compressed(const QByteArray& data, int windowBits)
{
    z_stream z{};
    // The window bits also choose the wrapper: 16 added to them gives gzip, the plain value zlib,
    // and a negative value raw deflate without header or checksum.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, and its upper bound lets the single Z_FINISH call
    // below write everything. The spare bytes are cut off afterwards.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    // zlib's input pointer may be declared without const, though deflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}
const int gzipBits = 15 + 16;
const int zlibBits = 15;
const int rawBits = -15;

QByteArray ok(const QByteArray& headers, const QByteArray& body)
{
    // Adds just the blank line after the headers, so each header passed in must bring its own line
    // end.
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body;
}
QByteArray sized(const QByteArray& body, const QByteArray& headers = {})
{
    return ok(headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
}
QByteArray chunked(const QByteArray& chunks, const QByteArray& headers = {})
{
    return ok(headers + "Transfer-Encoding: chunked\r\n", chunks);
}
Answer whole(const QByteArray& bytes, After after = After::keep)
{
    // One piece, and no late bytes: the last member is what sendLate delivers after the answer,
    // filled in by the rows about idle connections.
    return {{{bytes}}, after, {}};
}
// Pieces far enough apart that the reader takes them in different reads.
Answer apart(const QList<QByteArray>& pieces, After after = After::keep)
{
    Answer answer{{}, after, {}};
    // The first piece goes at once and each later one after a delay of 30, which is what parts the
    // reads.
    for (const QByteArray& piece : pieces)
        answer.pieces.append({piece, answer.pieces.isEmpty() ? 0 : 30});
    return answer;
}
// A header line whose text (without its line end) is size bytes.
QByteArray headerLine(qsizetype size)
{
    // The name, colon and space take 10 bytes, so size must be at least 10. The line end comes on
    // top: headerLine(3998) occupies 4000 bytes.
    return "X-Filler: " + QByteArray(size - 10, 'f') + "\r\n";
}
// A head, status line to blank line, of size bytes.
QByteArray headOf(qsizetype size, const QByteArray& framing)
{
    const QByteArray start = "HTTP/1.1 200 OK\r\n" + framing;
    // Room left for filler once the final blank line's two bytes are set aside. With a 36-byte
    // start and a size of 10000 this is 9962; two lines of 4000 leave 1962, and the last line
    // takes 1960 bytes of text plus its line end. The sum is 36 + 8000 + 1962 + 2 = 10000.
    qsizetype left = size - start.size() - 2;
    QByteArray lines;
    // Stopping at 4100 instead of 4000 leaves over 100 bytes after any pass, enough for the last
    // line's 10-byte name. It also spreads the filler over many lines, so the rows test the size
    // of the head and not that of one line.
    for (; left > 4100; left -= 4000)
        lines += headerLine(3998);
    return start + lines + headerLine(left - 2) + "\r\n";
}

// The two Chinese characters take three bytes each in UTF-8 and begin at byte 16, so sizes and
// cuts in the rows count bytes, not characters.
const QByteArray kText = "data: {\"delta\":\"片段\"}\n\n";
// The usual outcome of a second request. Its body differs from the first answer's, so leftovers of
// that answer cannot pass for it.
const Outcome kTwo{200, "two", Error::NoError, false};
const Answer kAnswerTwo = whole(sized("two"));

QList<ReaderRow> readerRows()
{
    // Taken from the parser, so the rows at and just over a limit move with it when it changes.
    const qsizetype line = HttpResponseParser::maxLineBytes;
    const qsizetype head = HttpResponseParser::maxHeadBytes;
    const QByteArray many = kText.repeated(400);
    // Compressed once here because the chunked row needs the same bytes cut in two halves, each
    // with its own size in hex.
    const QByteArray gzip = compressed(many, gzipBits);
    const QByteArray gzipHeader = "Content-Encoding: gzip\r\n";
    const QByteArray deflateHeader = "Content-Encoding: deflate\r\n";
    // Ten megabytes and more of one letter: over a thousand to one.
    const QByteArray bombText(12 << 20, 'a');
    const QByteArray bomb = compressed(bombText, gzipBits);
    // The connection closed before the framing was complete: bytes already received are still
    // delivered, and the error follows them.
    const Outcome cut{200, "hello", Error::RemoteHostClosedError, false};
    // No status, because the head itself was refused and the sink's head call was not made.
    const Outcome malformed{-1, {}, Error::ProtocolFailure, false};
    // The head was reported, but its framing or the first chunk line was refused before any body
    // byte was delivered.
    const Outcome badBody{200, {}, Error::ProtocolFailure, false};
    // The two numbers after the outcomes are connections, then requests. In ChunkSplitAcrossReads
    // the size 10 is hex for 16 and is itself cut between reads; 7 and 9 bytes of text follow, and
    // each later line end is split too. The truncated gzip and zlib rows lose part of the trailing
    // checksum data, so "hello" is decoded whole and the failure still comes. The largest accepted
    // length has 18 digits; 19 nines exceed a signed 64-bit number.
    return {
        // Framing by Content-Length.
        {"LengthWhole", {{whole(sized("hello"))}}, {{200, "hello"}}, 1, 1},
        {"LengthShortOfItsBytes", {{whole(ok("Content-Length: 10\r\n", "hello"), After::close)}}, {cut}, 1, 1},
        {"LengthBeyondItsBytesTakesOnlyItsOwn", {{whole(ok("Content-Length: 5\r\n", "hello world"))}, {kAnswerTwo}},
         {{200, "hello"}, kTwo}, 2, 2},
        {"LengthsInConflict", {{whole(ok("Content-Length: 5\r\nContent-Length: 6\r\n", "hello"))}}, {badBody}, 1, 1},
        {"LengthHugeThenClosed", {{whole(ok("Content-Length: 999999999999999999\r\n", "hello"), After::close)}}, {cut}, 1,
         1},
        {"LengthPastAnyNumber", {{whole(ok("Content-Length: 9999999999999999999\r\n", "hello"))}}, {badBody}, 1, 1},
        {"LengthNotANumber", {{whole(ok("Content-Length: 5x\r\n", "hello"))}}, {badBody}, 1, 1},
        // Chunks.
        {"ChunkSizesInEitherCaseWithLeadingZeros",
         {{whole(chunked("0005\r\nhello\r\n00a\r\n0123456789\r\nA\r\nabcdefghij\r\n00\r\n\r\n"))}},
         {{200, "hello0123456789abcdefghij"}}, 1, 1},
        {"ChunkExtensions", {{whole(chunked("5;name=value;q=\"a;b\"\r\nhello\r\n0;last\r\n\r\n"))}}, {{200, "hello"}}, 1, 1},
        {"ChunkSplitAcrossReads",
         {{apart({chunked("1"), "0\r\n" + kText.left(7), kText.mid(7, 9) + "\r", "\n", "0\r", "\n\r", "\n"}), kAnswerTwo}},
         {{200, kText.left(16)}, kTwo}, 1, 2},
        {"TrailersReadPast", {{whole(chunked("5\r\nhello\r\n0\r\nX-Sum: 1\r\nX-Other: 2\r\n\r\n")), kAnswerTwo}},
         {{200, "hello"}, kTwo}, 1, 2},
        {"ChunkSizeNotHex", {{whole(chunked("5g\r\nhello\r\n0\r\n\r\n"))}}, {badBody}, 1, 1},
        {"ChunkLongerThanItsSize", {{whole(chunked("3\r\nhello\r\n0\r\n\r\n"))}}, {{200, "hel", Error::ProtocolFailure}}, 1,
         1},
        {"ChunkedCutBeforeTheLastChunk", {{whole(chunked("5\r\nhello\r\n"), After::close)}}, {cut}, 1, 1},
        // Limits of a line and of the head.
        {"HeaderLineAtTheLimit", {{whole(sized("hello", headerLine(line)))}}, {{200, "hello"}}, 1, 1},
        {"HeaderLineOverTheLimit", {{whole(sized("hello", headerLine(line + 1)))}}, {malformed}, 1, 1},
        {"HeaderLineAsLongAsAWholeHead", {{whole(sized("hello", headerLine(head - 1024)))}}, {malformed}, 1, 1},
        {"HeadBelowTheLimit", {{whole(headOf(head - 1, "Content-Length: 5\r\n") + "hello")}}, {{200, "hello"}}, 1, 1},
        {"HeadAtTheLimit", {{whole(headOf(head, "Content-Length: 5\r\n") + "hello")}}, {{200, "hello"}}, 1, 1},
        {"HeadOverTheLimit", {{whole(headOf(head + 1, "Content-Length: 5\r\n") + "hello")}}, {malformed}, 1, 1},
        {"ChunkLineAtTheLimit", {{whole(chunked("5;" + QByteArray(line - 2, 'e') + "\r\nhello\r\n0\r\n\r\n"))}},
         {{200, "hello"}}, 1, 1},
        {"ChunkLineOverTheLimit", {{whole(chunked("5;" + QByteArray(line - 1, 'e') + "\r\nhello\r\n0\r\n\r\n"))}}, {badBody},
         1, 1},
        {"TrailersOverTheHeadLimit",
         {{whole(chunked("5\r\nhello\r\n0\r\n" + headerLine(4000).repeated(head / 4000 + 1) + "\r\n"))}},
         {{200, "hello", Error::ProtocolFailure}}, 1, 1},
        // Content codings the reader offered and undoes.
        {"GzipWhole", {{whole(sized(gzip, gzipHeader))}}, {{200, many}}, 1, 1},
        {"GzipInChunksAcrossReads",
         {{apart({chunked("", gzipHeader), QByteArray::number(gzip.size() / 2, 16) + "\r\n" + gzip.left(gzip.size() / 2) + "\r\n",
                  QByteArray::number(gzip.size() - gzip.size() / 2, 16) + "\r\n" + gzip.mid(gzip.size() / 2) + "\r\n",
                  "0\r\n\r\n"})}},
         {{200, many}}, 1, 1},
        {"ZlibDeflateWhole", {{whole(sized(compressed(many, zlibBits), deflateHeader))}}, {{200, many}}, 1, 1},
        {"RawDeflateWhole", {{whole(sized(compressed(many, rawBits), deflateHeader))}}, {{200, many}}, 1, 1},
        {"GzipTruncated", {{whole(sized(compressed("hello", gzipBits).chopped(4), gzipHeader))}},
         {{200, "hello", Error::ProtocolFailure}}, 1, 1},
        {"DeflateTruncated", {{whole(sized(compressed("hello", zlibBits).chopped(2), deflateHeader))}},
         {{200, "hello", Error::ProtocolFailure}}, 1, 1},
        {"DeflateOfOneByte", {{whole(sized(compressed(many, zlibBits).left(1), deflateHeader))}},
         {{200, {}, Error::ProtocolFailure}}, 1, 1},
        {"GzipNotGzip", {{whole(sized("plain words", gzipHeader))}}, {{200, {}, Error::ProtocolFailure}}, 1, 1},
        {"GzipTooLargeForItsSize", {{whole(sized(bomb, gzipHeader))}}, {{200, bombText, Error::ProtocolFailure}}, 1, 1, {},
         false, nullptr, true},
        {"CodedEmptyBody", {{whole(sized({}, gzipHeader))}}, {{200, {}}}, 1, 1},
        // Kept connections.
        {"KeptAndReused", {{whole(sized("one")), kAnswerTwo}}, {{200, "one"}, kTwo}, 1, 2},
        {"ClosingAnswerNotKept", {{whole(sized("one", "Connection: close\r\n"))}, {kAnswerTwo}}, {{200, "one"}, kTwo}, 2, 2},
        {"OldVersionNotKept", {{whole("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\none")}, {kAnswerTwo}},
         {{200, "one"}, kTwo}, 2, 2},
        {"OldVersionAskingToBeKept",
         {{whole("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\none"), kAnswerTwo}},
         {{200, "one"}, kTwo}, 1, 2},
        {"BytesPastTheAnswerDropIt", {{whole(sized("one") + "HTTP/1.1 408 Request Timeout\r\n\r\n")}, {kAnswerTwo}},
         {{200, "one"}, kTwo}, 2, 2},
        {"BytesWhileIdleDropIt",
         {{{{{sized("one")}}, After::keep, "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n"}}, {kAnswerTwo}},
         {{200, "one"}, kTwo}, 2, 2, {{}, {Ask::Late::whileIdle}}},
        {"BytesWaitingUnreadDropIt",
         {{{{{sized("one")}}, After::keep, "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n"}}, {kAnswerTwo}},
         {{200, "one"}, kTwo}, 2, 2, {{}, {Ask::Late::waiting}}},
        {"FailedAnswerNotKept", {{whole(chunked("3\r\nhello\r\n0\r\n\r\n"))}, {kAnswerTwo}},
         {{200, "hel", Error::ProtocolFailure}, kTwo}, 2, 2},
        {"OtherHostNameNotShared", {{whole(sized("one")), kAnswerTwo}, {kAnswerTwo}}, {{200, "one"}, kTwo}, 2, 2,
         {{}, {Ask::Late::none, QStringLiteral("localhost")}}},
        {"SecureKeptAndReused", {{whole(sized("one")), kAnswerTwo}}, {{200, "one"}, kTwo}, 1, 2, {}, true},
        {"SecureOtherSettingsNotShared", {{whole(sized("one")), kAnswerTwo}, {kAnswerTwo}}, {{200, "one"}, kTwo}, 2, 2,
         {{}, {Ask::Late::none, QStringLiteral("127.0.0.1"),
               [](QNetworkRequest& r) {
                   // The settings come back as a copy, so they must be set on the request again.
                   // Only the lowest allowed protocol differs here, and that alone must keep the
                   // connection from being shared. Its first connection could also answer "two",
                   // so a shared one would show in the connection count, not in the body.
                   QSslConfiguration tls = r.sslConfiguration();
                   tls.setProtocol(QSsl::TlsV1_3OrLater);
                   r.setSslConfiguration(tls);
               }}},
         true},
        {"SecureOtherVerifiedNameNotShared", {{whole(sized("one")), kAnswerTwo}, {kAnswerTwo}}, {{200, "one"}, kTwo}, 2, 2,
         {{}, {Ask::Late::none, QStringLiteral("127.0.0.1"), [](QNetworkRequest& r) { r.setPeerVerifyName("localhost"); }}},
         true},
        // Sending a request again.
        {"KeptClosedBeforeTheRequestReplaced", {{whole(sized("one"), After::close)}, {kAnswerTwo}}, {{200, "one"}, kTwo}, 2,
         2, {{}, {Ask::Late::waiting}}},
        {"KeptClosedUnansweredSentAgain", {{whole(sized("one"))}, {kAnswerTwo}}, {{200, "one"}, kTwo}, 2, 3},
        {"KeptResetUnansweredSentAgain", {{whole(sized("one")), {{}, After::reset, {}}}, {kAnswerTwo}},
         {{200, "one"}, kTwo}, 2, 3},
        {"ReusedCutMidAnswerNotSentAgain",
         {{whole(sized("one")), apart({ok("Content-Length: 9\r\n", "tw")}, After::close)}, {kAnswerTwo}},
         {{200, "one"}, {200, "tw", Error::RemoteHostClosedError}}, 1, 2},
        {"ReusedCutInTheHeadNotSentAgain", {{whole(sized("one")), whole("HTTP/1.1 200 O", After::close)}, {kAnswerTwo}},
         {{200, "one"}, {-1, {}, Error::RemoteHostClosedError}}, 1, 2},
        {"FreshClosedUnansweredNotSentAgain", {{}, {kAnswerTwo}}, {{-1, {}, Error::RemoteHostClosedError}}, 1, 1},
        // The request itself.
        {"HostNamesAPortThatIsNotTheDefault", {{whole(sized("one"))}}, {{200, "one"}}, 1, 1, {}, false,
         [](const ScriptedHttpServer& server) {
             // The port is known only once the server runs, so this is checked here and not in the
             // table. value(0) yields an empty entry if no request came, which fails the
             // comparison without a crash.
             EXPECT_EQ(server.requests().value(0).header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
         }},
    };
}

class StreamReader : public testing::TestWithParam<ReaderRow> {};

TEST_P(StreamReader, ReadsTheScriptedServerAsItShould)
{
    const ReaderRow& row = GetParam();
    std::optional<QSslConfiguration> tls;
    if (row.tls) {
        // TLS support is asked first, so no certificate is attempted without a backend.
        if (!QSslSocket::supportsSsl() || !Certificate::shared().made)
            GTEST_SKIP() << "no TLS";
        tls = Certificate::shared().server;
    }
    ScriptedHttpServer server(row.script, tls);
    // One store for the whole row, which is what allows reuse between its requests. Being declared
    // after the server, it is destroyed first, along with any connection it still holds.
    IdleConnections idle;
    for (int i = 0; i < row.expected.size(); ++i) {
        // value() gives a default Ask for requests the row does not list.
        const Ask ask = row.asks.value(i);
        QUrl url(server.url());
        url.setHost(ask.host);
        QNetworkRequest request(url);
        if (row.tls)
            request.setSslConfiguration(Certificate::shared().client);
        if (ask.change)
            ask.change(request);
        // The row is meant for the own reader; a request it would decline ends the test here.
        ASSERT_TRUE(StreamConnection::handles(request, "POST"));
        // Must come between the previous answer and the next request. With no events run
        // afterwards, the bytes lie unread in the socket when the request starts.
        if (ask.late != Ask::Late::none)
            server.sendLate();
        // The condition is never true, so this simply runs events for the full time and lets the
        // idle connection notice the bytes.
        if (ask.late == Ask::Late::whileIdle)
            pumpUntil([] { return false; }, 100);
        const Outcome out = fetch(request, &idle);
        if (row.partialBody) {
            Outcome expected = row.expected.at(i);
            // How much of the body gets out before the failure is not fixed, so any start of it
            // will do, even an empty one. The received body is then put into the copy so that
            // status, error and fall back are still compared exactly.
            EXPECT_TRUE(expected.body.startsWith(out.body)) << "request " << i << ": " << out;
            expected.body = out.body;
            EXPECT_EQ(out, expected) << "request " << i;
        } else {
            EXPECT_EQ(out, row.expected.at(i)) << "request " << i;
        }
    }
    // KeptClosedUnansweredSentAgain shows the use of both counts: two outcomes, but three requests
    // over two connections, since the second request was read on the kept connection, closed
    // without an answer and sent again on a new one.
    EXPECT_EQ(server.accepted(), row.connections);
    EXPECT_EQ(server.requests().size(), row.requests);
    for (const ScriptedHttpServer::Seen& seen : server.requests())
        EXPECT_EQ(seen.body, "{\"stream\":true}") << "every request goes whole";
    if (row.check)
        row.check(server);
}

// GoogleTest builds test names from these, so row names must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, StreamReader, testing::ValuesIn(readerRows()),
                         [](const testing::TestParamInfo<ReaderRow>& info) { return std::string(info.param.name); });

}  // namespace
