#include "QtPrinters.h"

#include "base/Errors.h"
#include "provider/HttpTransfer.h"
#include "provider/NetworkError.h"
#include "provider/StreamConnection.h"
#include "provider/StreamPump.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// What a reader saw of one transfer.
struct Outcome {
    int status = -1;
    QByteArray contentType;
    QByteArray body;
    int reads = 0;  // chunks read() returned
    std::optional<int> errorCode;
    std::optional<int> certificateCode;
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
        out->certificateCode = error.underlyingCode();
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
    // ... and what arrived so far goes over as it streams, not at the end.
    EXPECT_GE(out.reads, 3) << "in " << elapsed << " ms";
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


// A server on 127.0.0.1 that answers each request with raw pieces, each sent
// after its pause, then closes the connection or leaves it open. With a TLS
// configuration it speaks HTTPS. Records each request's head.
class WireServer : public QObject {
public:
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;
    };
    QList<Piece> pieces;
    bool closeAfter = true;
    int answersPerConnection = -1;  // then it closes a connection unanswered; -1: no limit
    QByteArray greeting;            // sent as a connection opens, before any request
    int accepted = 0;
    QList<QByteArray> heads;
    QList<QByteArray> targets;

    explicit WireServer(std::optional<QSslConfiguration> tls = std::nullopt)
    {
        if (tls) {
            auto* secure = new QSslServer(this);
            secure->setSslConfiguration(*tls);
            m_server = secure;
        } else {
            m_server = new QTcpServer(this);
        }
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                serve(socket);
        });
        m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }
    QString url(const char* path = "/v1/x") const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(qobject_cast<QSslServer*>(m_server) ? "https" : "http")
            .arg(m_server->serverPort())
            .arg(QLatin1String(path));
    }
    quint16 port() const { return m_server->serverPort(); }

private:
    void serve(QTcpSocket* socket)
    {
        ++accepted;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!greeting.isEmpty()) {
            socket->write(greeting);
            socket->disconnectFromHost();
        }
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<int>(0);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            buffer->clear();
            if (answersPerConnection >= 0 && (*answered)++ >= answersPerConnection) {
                socket->disconnectFromHost();
                return;
            }
            heads.append(head);
            targets.append(head.split(' ').value(1));
            sendFrom(QPointer<QTcpSocket>(socket), 0);
        });
    }
    void sendFrom(QPointer<QTcpSocket> socket, int index)
    {
        if (!socket)
            return;
        if (index == pieces.size()) {
            if (closeAfter)
                socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(pieces[index].delayMs, this, [this, socket, index] {
            if (!socket)
                return;
            socket->write(pieces[index].bytes);
            socket->flush();
            sendFrom(socket, index + 1);
        });
    }

    QTcpServer* m_server;
};

QByteArray gzipped(const QByteArray& data)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Pieces far enough apart that the pump reads them in different frames.
constexpr int kApart = 3 * StreamPump::handOverMs;

struct WireCase {
    const char* name;
    QList<WireServer::Piece> pieces;
    int status;          // what both paths must see; -1 when the transfer fails before its head
    QByteArray body;     // what both paths must read
    std::optional<int> error;
};

QList<WireCase> wireCases()
{
    const QByteArray events = "data: {\"i\":1}\n\ndata: {\"i\":2}\n\ndata: [DONE]\n\n";
    const QByteArray sse = "Content-Type: text/event-stream\r\n";
    const QByteArray zipped = gzipped(events.repeated(40));
    return {
        {"HeadSplitAcrossReads",
         {{"HTTP/1.1 200 OK\r\nContent-Ty"}, {"pe: text/event-stream\r\nContent-Len", kApart},
          {"gth: " + QByteArray::number(events.size()) + "\r\n\r\n", kApart}, {events, kApart}},
         200, events, std::nullopt},
        {"ChunkSizeLineSplitAcrossReads",
         {{"HTTP/1.1 200 OK\r\n" + sse + "Transfer-Encoding: chunked\r\n\r\n"}, {"1", kApart},
          {"0\r\n" + events.left(16) + "\r\n" + QByteArray::number(events.size() - 16, 16), kApart},
          {"\r\n" + events.mid(16) + "\r", kApart}, {"\n0\r\n\r\n", kApart}},
         200, events, std::nullopt},
        {"ContentLengthCutMidBody",
         {{"HTTP/1.1 200 OK\r\n" + sse + "Content-Length: 500\r\n\r\n"}, {events, kApart}}, 200, events,
         NetworkError::networkConnectionLost},
        {"ChunkedCutMidChunk",
         {{"HTTP/1.1 200 OK\r\n" + sse + "Transfer-Encoding: chunked\r\n\r\n"}, {"100\r\n" + events, kApart}}, 200, events,
         NetworkError::networkConnectionLost},
        {"BodyUntilClose", {{"HTTP/1.1 200 OK\r\n" + sse + "\r\n"}, {events, kApart}}, 200, events, std::nullopt},
        {"InterimAnswerFirst",
         {{"HTTP/1.1 100 Continue\r\n\r\n"}, {"HTTP/1.1 200 OK\r\n" + sse + "Content-Length: 5\r\n\r\nhello", kApart}}, 200,
         "hello", std::nullopt},
        {"GzipBody",
         {{"HTTP/1.1 200 OK\r\n" + sse + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"},
          {QByteArray::number(zipped.size() / 2, 16) + "\r\n" + zipped.left(zipped.size() / 2) + "\r\n", kApart},
          {QByteArray::number(zipped.size() - zipped.size() / 2, 16) + "\r\n" + zipped.mid(zipped.size() / 2) + "\r\n0\r\n\r\n",
           kApart}},
         200, events.repeated(40), std::nullopt},
        {"Unauthorized", {{"HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n{\"error\":\"key\"}"}},
         401, "{\"error\":\"key\"}", std::nullopt},
        {"NotFoundChunked",
         {{"HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nnone\r\n0\r\n\r\n"}}, 404, "none", std::nullopt},
        {"TooManyRequests", {{"HTTP/1.1 429 Too Many Requests\r\nContent-Length: 4\r\n\r\nslow"}}, 429, "slow", std::nullopt},
        {"ServerError", {{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops"}}, 500, "oops", std::nullopt},
        {"Overloaded", {{"HTTP/1.1 529 Overloaded\r\nContent-Length: 4\r\n\r\nbusy"}}, 529, "busy", std::nullopt},
        {"Redirect", {{"HTTP/1.1 307 Temporary Redirect\r\nLocation: /v1/y\r\nContent-Length: 0\r\n\r\n"}}, 307, "",
         std::nullopt},
        {"ClosedWithoutAnswer", {}, -1, "", NetworkError::networkConnectionLost},
    };
}

TEST(StreamPump, TheOwnReaderReadsWhatTheNetworkManagerReads)
{
    for (const WireCase& c : wireCases()) {
        SCOPED_TRACE(c.name);
        WireServer server;
        server.pieces = c.pieces;
        const Outcome pumped = run(request(server.url(), true));
        const Outcome ordinary = run(request(server.url(), false));
        EXPECT_EQ(pumped.status, c.status);
        EXPECT_EQ(pumped.body, c.body);
        EXPECT_EQ(pumped.errorCode, c.error);
        EXPECT_EQ(ordinary.status, pumped.status);
        EXPECT_EQ(ordinary.body, pumped.body);
        EXPECT_EQ(ordinary.errorCode, pumped.errorCode);
        // The network manager sends a request again once when a connection closes unanswered; the stream does not.
        ASSERT_EQ(server.heads.size(), c.status == -1 ? 3 : 2);
        // The stream offers only the codings its reader undoes.
        EXPECT_TRUE(server.heads[0].contains("\r\nAccept-Encoding: gzip, deflate\r\n")) << server.heads[0].toStdString();
        EXPECT_TRUE(server.heads[0].contains("\r\nAccept: text/event-stream, application/json\r\n"));
        EXPECT_TRUE(server.heads[0].contains("\r\nContent-Length: 2\r\n"));
    }
}

// A certificate for 127.0.0.1 (or only for another name) that no system authority signed.
struct SelfSigned {
    QTemporaryDir folder;
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> certificate;

    explicit SelfSigned(const char* altName)
    {
        QProcess openssl;
        openssl.setWorkingDirectory(folder.path());
        openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
                                                  "cert.pem", "-days", "1", "-subj", "/CN=tamsel test", "-addext",
                                                  QStringLiteral("subjectAltName=%1").arg(QLatin1String(altName))});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        certificate = QSslCertificate::fromPath(folder.filePath(QStringLiteral("cert.pem")));
        QFile key(folder.filePath(QStringLiteral("key.pem")));
        if (certificate.isEmpty() || !key.open(QIODevice::ReadOnly))
            return;
        server.setLocalCertificate(certificate.first());
        server.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    }
};

// Trusts extra authorities in the process's default TLS settings while it lives.
struct TrustedWhileAlive {
    QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    explicit TrustedWhileAlive(const QList<QSslCertificate>& authorities)
    {
        QSslConfiguration trusting = previous;
        trusting.addCaCertificates(authorities);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedWhileAlive() { QSslConfiguration::setDefaultConfiguration(previous); }
};

TEST(StreamPump, SecureStreamsCheckCertificatesAsTheNetworkManagerDoes)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const QByteArray events = "data: {\"i\":1}\n\n";
    struct Case {
        const char* name;
        const char* altName;
        bool trusted;
        int status;
        std::optional<int> error;
        std::optional<int> certificate;
        const char* said;  // in the message the user reads
    };
    const QList<Case> cases{
        {"UnknownAuthority", "IP:127.0.0.1", false, -1, NetworkError::secureConnectionFailed,
         NetworkError::serverCertificateHasUnknownRoot, "不在系统证书库中，也不在 SSL_CERT_FILE 或 SSL_CERT_DIR"},
        {"OtherHostName", "DNS:elsewhere.invalid", true, -1, NetworkError::secureConnectionFailed,
         NetworkError::serverCertificateNameMismatch, "服务器证书是为其他主机名签发的"},
        {"Trusted", "IP:127.0.0.1", true, 200, std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelfSigned tls(c.altName);
        if (tls.certificate.isEmpty())
            GTEST_SKIP() << "openssl could not make a certificate";
        std::optional<TrustedWhileAlive> trust;
        if (c.trusted)
            trust.emplace(tls.certificate);
        WireServer server(tls.server);
        server.pieces = {{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
                          QByteArray::number(events.size()) + "\r\n\r\n" + events}};
        const Outcome pumped = run(request(server.url(), true));
        const Outcome ordinary = run(request(server.url(), false));
        EXPECT_EQ(pumped.status, c.status);
        EXPECT_EQ(pumped.errorCode, c.error);
        EXPECT_EQ(pumped.certificateCode, c.certificate);
        EXPECT_EQ(pumped.body, c.status == 200 ? events : QByteArray());
        EXPECT_EQ(ordinary.status, pumped.status);
        EXPECT_EQ(ordinary.errorCode, pumped.errorCode);
        EXPECT_EQ(ordinary.certificateCode, pumped.certificateCode);
        EXPECT_EQ(server.heads.size(), c.trusted && c.status == 200 ? 2 : 0) << "nothing is sent over a refused connection";
        if (pumped.errorCode) {
            const QString message = NetworkError(*pumped.errorCode, pumped.certificateCode).message();
            EXPECT_TRUE(message.startsWith(QStringLiteral("无法建立安全连接（TLS）。"))) << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.said))) << message.toStdString();
        }
    }
}

TEST(StreamPump, ASecureStreamWhoseHandshakeFailsWithoutACertificateTriesTheNetworkManager)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // Plain HTTP where TLS was asked for: no certificate is ever seen.
    WireServer server;
    server.greeting = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    const QString url = QStringLiteral("https://127.0.0.1:%1/v1/x").arg(server.port());
    const Outcome pumped = run(request(url, true));
    const int pumpedConnections = server.accepted;
    const Outcome ordinary = run(request(url, false));
    EXPECT_EQ(pumped.errorCode, NetworkError::secureConnectionFailed);
    EXPECT_EQ(pumped.certificateCode, std::nullopt);
    EXPECT_EQ(ordinary.errorCode, pumped.errorCode);
    EXPECT_EQ(ordinary.certificateCode, pumped.certificateCode);
    EXPECT_EQ(pumped.status, -1);
    EXPECT_GE(pumpedConnections, 2) << "its own attempt, then the network manager's";
    EXPECT_TRUE(server.heads.isEmpty());
}

TEST(StreamPump, AStreamReusesTheConnectionTheLastOneLeftOpen)
{
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 9\r\n\r\ndata: a\n\n";
    struct Case {
        const char* name;
        int answersPerConnection;
        int connections;
        int answered;
    };
    // A server that closes a kept connection when the next request comes gets it again on a new one.
    const QList<Case> cases{{"kept open", -1, 1, 3}, {"closed by the server meanwhile", 1, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireServer server;
        server.closeAfter = false;
        server.answersPerConnection = c.answersPerConnection;
        server.pieces = {{answer}};
        for (int i = 0; i < 3; ++i) {
            const Outcome out = run(request(server.url(), true));
            EXPECT_EQ(out.status, 200) << i;
            EXPECT_EQ(out.body, "data: a\n\n") << i;
            EXPECT_FALSE(out.errorCode) << i;
        }
        EXPECT_EQ(server.accepted, c.connections);
        EXPECT_EQ(server.heads.size(), c.answered);
    }
}

TEST(StreamPump, AKeptSecureConnectionServesOnlyTheTlsSettingsThatCheckedIt)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    SelfSigned tls("IP:127.0.0.1");
    if (tls.certificate.isEmpty())
        GTEST_SKIP() << "openssl could not make a certificate";
    WireServer server(tls.server);
    server.closeAfter = false;
    server.pieces = {{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 9\r\n\r\ndata: a\n\n"}};
    {
        const TrustedWhileAlive trust(tls.certificate);
        const Outcome trusted = run(request(server.url(), true));
        ASSERT_EQ(trusted.status, 200);
    }
    // The authority is no longer trusted: the open connection it checked is not used.
    const Outcome after = run(request(server.url(), true));
    EXPECT_EQ(after.errorCode, NetworkError::secureConnectionFailed);
    EXPECT_EQ(after.certificateCode, NetworkError::serverCertificateHasUnknownRoot);
    EXPECT_EQ(server.heads.size(), 1);
}

// Sets an environment variable while it lives.
struct EnvironmentWhileAlive {
    QByteArray name;
    QByteArray previous;
    bool had;
    EnvironmentWhileAlive(const char* n, const QByteArray& value) : name(n), previous(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, value);
    }
    ~EnvironmentWhileAlive()
    {
        if (had)
            qputenv(name.constData(), previous);
        else
            qunsetenv(name.constData());
    }
};

TEST(StreamPump, RequestsTheOwnReaderCannotTakeKeepTheNetworkManager)
{
    const EnvironmentWhileAlive noProxy("no_proxy", "");
    const EnvironmentWhileAlive noProxyUpper("NO_PROXY", "");
    const EnvironmentWhileAlive http("http_proxy", "http://127.0.0.1:9");
    const EnvironmentWhileAlive https("https_proxy", "http://127.0.0.1:9");
    struct Case {
        const char* name;
        QString url;
        QByteArray method;
        std::function<void(QNetworkRequest&)> change;
        bool own;
    };
    const QList<Case> cases{
        {"plain loopback", "http://127.0.0.1:1/v1/x", "POST", nullptr, true},
        {"secure loopback", "https://localhost:1/v1/x", "GET", nullptr, true},
        {"through the environment's proxy", "http://api.example.invalid/v1/x", "POST", nullptr, false},
        {"secure through the environment's proxy, which tunnels it", "https://api.example.invalid/v1/x", "POST", nullptr, true},
        {"other scheme", "ftp://127.0.0.1:1/x", "GET", nullptr, false},
        {"user in the address", "http://user:secret@127.0.0.1:1/v1/x", "POST", nullptr, false},
        {"not a method", "http://127.0.0.1:1/v1/x", "PO ST", nullptr, false},
        {"header with a line break", "http://127.0.0.1:1/v1/x", "POST",
         [](QNetworkRequest& r) { r.setRawHeader("Authorization", "Bearer k\r\nX-Injected: 1"); }, false},
        {"prior-knowledge HTTP/2", "http://127.0.0.1:1/v1/x", "POST",
         [](QNetworkRequest& r) { r.setAttribute(QNetworkRequest::Http2DirectAttribute, true); }, false},
    };
    for (const Case& c : cases) {
        QNetworkRequest r = request(c.url, true);
        if (c.change)
            c.change(r);
        EXPECT_EQ(StreamConnection::handles(r, c.method), c.own) << c.name;
    }
    const EnvironmentWhileAlive socks("https_proxy", "socks5://127.0.0.1:9");
    EXPECT_FALSE(StreamConnection::handles(request("https://api.example.invalid/v1/x", true), "POST"))
        << "secure through a SOCKS proxy";
}

TEST(StreamPump, AStreamThroughAProxyKeepsTheNetworkManager)
{
    WireServer proxy;
    proxy.pieces = {{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 9\r\n\r\ndata: p\n\n"}};
    const EnvironmentWhileAlive http("http_proxy", proxy.url("").toLatin1());
    const EnvironmentWhileAlive noProxy("no_proxy", "");
    const EnvironmentWhileAlive noProxyUpper("NO_PROXY", "");
    const QNetworkRequest proxied = request(QStringLiteral("http://api.example.invalid/v1/x"), true);
    // Checked first: the own reader would look the name up itself.
    ASSERT_FALSE(StreamConnection::handles(proxied, "POST"));
    const Outcome out = run(proxied);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.body, "data: p\n\n");
    EXPECT_FALSE(out.errorCode);
    ASSERT_EQ(proxy.targets.size(), 1);
    EXPECT_EQ(proxy.targets[0], "http://api.example.invalid/v1/x") << "the proxy is asked for the whole address";
}

}  // namespace
