/*
 * Checks that requests the own stream reader does not carry still give the result of an ordinary
 * transfer. Each address is fetched twice through run, with its flag true and then false, and both
 * outcomes must agree. Some requests are declined before they start, for credentials in the
 * address or a proxy in the environment; a server speaking only HTTP/2 is found out during the TLS
 * handshake. A last table checks the Host line of the request head without any server.
 */
#include "base/Errors.h"
#include "provider/HttpTransfer.h"
#include "provider/NetworkError.h"
#include "provider/StreamConnection.h"
#include "support/EventPump.h"
#include "support/RawHttpServer.h"
#include "TransferOutcome.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using namespace transferoutcome;

// A server that asks for a login and answers with the credentials it got.
QByteArray loginAnswer(const RawRequest& request)
{
    const QByteArray given = request.header("Authorization");
    // The body "who" marks a request that came without credentials. All the rows expect it, even
    // those with a user name in the address.
    if (given.isEmpty())
        return RawHttpServer::response(401, "text/plain", "who", "WWW-Authenticate: Basic realm=\"models\"\r\n");
    // Echoes the credentials, so had any been sent, the outcome would show which ones along with
    // status 200.
    return RawHttpServer::response(200, "text/event-stream", "data: " + given + "\n\n");
}

struct FallBackRow {
    const char* name;
    // The address asked for, given the server's "127.0.0.1:<port>".
    std::function<QString(const QString& server)> url;
    // The address in such a row ends in .invalid, a name reserved never to resolve, so an answer
    // proves that the request went through the proxy.
    bool viaProxy;  // the environment's proxy is the server
    Outcome expected;
    friend void PrintTo(const FallBackRow& row, std::ostream* out) { *out << row.name; }
};

class StreamFallBack : public testing::TestWithParam<FallBackRow> {};

// Requests the own reader cannot speak for go to the network manager, and read as its own replies do.
TEST_P(StreamFallBack, TakesTheNetworkManagerWithTheSameResult)
{
    const FallBackRow& row = GetParam();
    RawHttpServer server;
    server.setHandler(loginAnswer);
    const QString authority = QStringLiteral("127.0.0.1:%1").arg(server.port());
    // Optional, so that the variable is set just in the rows that ask for a proxy, yet lives until
    // both transfers are done.
    std::optional<EnvironmentWhileAlive> proxy;
    // Emptied in both spellings, since a value inherited from the machine could exempt an address
    // from the proxy.
    const EnvironmentWhileAlive noProxy("no_proxy", "");
    const EnvironmentWhileAlive noProxyUpper("NO_PROXY", "");
    // Has to be set before handles is asked: the proxy row's address is plain HTTP without
    // credentials, and the proxy is its reason to be declined.
    if (row.viaProxy)
        proxy.emplace("http_proxy", "http://" + authority.toLatin1());
    const QString url = row.url(authority);
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", "text/event-stream");
    EXPECT_FALSE(StreamConnection::handles(request, "POST"));
    const Outcome pumped = run(url, true);
    const Outcome ordinary = run(url, false);
    EXPECT_EQ(pumped, row.expected);
    // Compared with the other transfer and not just with the row, so that a difference between the
    // two paths shows directly.
    EXPECT_EQ(ordinary, pumped);
}

const QList<FallBackRow>& fallBackRows()
{
    static const QList<FallBackRow> rows{
        {"UserNameOnly", [](const QString& at) { return "http://reader@" + at + "/v1/x"; }, false,
         {401, "who"}},
        {"UserNameAndPassword", [](const QString& at) { return "http://reader:s3cret@" + at + "/v1/x"; }, false,
         {401, "who"}},
        {"ThroughTheEnvironmentsProxy", [](const QString&) { return QStringLiteral("http://api.example.invalid/v1/x"); },
         true, {401, "who"}},
    };
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, StreamFallBack, testing::ValuesIn(fallBackRows()),
                         [](const testing::TestParamInfo<FallBackRow>& info) { return std::string(info.param.name); });

// A server that speaks only HTTP/2 over TLS, refusing the handshake of a
// client that does not offer it, and answers each stream with one body.
class Http2OnlyServer : public QObject {
public:
    QTemporaryDir folder;
    QList<QSslCertificate> certificate;
    // Counts handshakes as they start, so one that ends without agreement on HTTP/2 is included.
    int handshakes = 0;

    // Makes a throwaway certificate with the openssl tool, then listens on a free local port. Each
    // early return leaves the server not listening; when the tool fails, certificate stays empty,
    // which is what the test looks at to skip.
    explicit Http2OnlyServer(QByteArray body) : m_body(std::move(body))
    {
        QProcess openssl;
        openssl.setWorkingDirectory(folder.path());
        openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
                                                  "cert.pem", "-days", "1", "-subj", "/CN=h2", "-addext",
                                                  "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        certificate = QSslCertificate::fromPath(folder.filePath(QStringLiteral("cert.pem")));
        QFile key(folder.filePath(QStringLiteral("key.pem")));
        if (certificate.isEmpty() || !key.open(QIODevice::ReadOnly))
            return;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate.first());
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        // With h2 as the sole protocol on offer, a client that speaks just HTTP/1.1 finds nothing
        // in common.
        tls.setAllowedNextProtocols({QByteArrayLiteral("h2")});
        m_server.setSslConfiguration(tls);
        connect(&m_server, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket*) { ++handshakes; });
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection()))
                serve(socket);
        });
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    // Builds an HTTP/2 frame: 24 bits of length, 8 of type, 8 of flags, 32 of stream number, then
    // the payload. Length and type are written as one 32-bit number. For a 10-byte body of type 0
    // that is 10 << 8, giving the bytes 00 00 0A 00.
    static QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray& payload)
    {
        QByteArray out(9, '\0');
        qToBigEndian<quint32>(quint32(payload.size()) << 8 | type, out.data());
        out[4] = char(flags);
        qToBigEndian<quint32>(stream, out.data() + 5);
        return out + payload;
    }
    void serve(QSslSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->sslConfiguration().nextNegotiatedProtocol() != "h2") {
            socket->abort();
            return;
        }
        // HTTP/2 requires settings to be the first frame a server sends, so this cannot wait for
        // the client.
        socket->write(frame(4, 0, 0, {}));  // the server's settings
        // The handler outlives this call and runs once per arrival, so the unread bytes and the
        // preface flag are kept in shared objects, one pair for each connection.
        auto buffer = std::make_shared<QByteArray>();
        auto preface = std::make_shared<bool>(false);
        connect(socket, &QIODevice::readyRead, this, [this, socket, buffer, preface] {
            *buffer += socket->readAll();
            if (!*preface) {
                // An HTTP/2 client opens with a fixed 24-byte preface that is not a frame. It is
                // dropped once; read as a frame, it would put all later lengths out of step.
                if (buffer->size() < 24)
                    return;
                buffer->remove(0, 24);
                *preface = true;
            }
            // One arrival may hold several frames or part of one. Whole frames are consumed in
            // turn, and an incomplete one stays in the buffer for the next arrival.
            while (buffer->size() >= 9) {
                // Reads four bytes and shifts the type away, the reverse of what frame does.
                const quint32 length = qFromBigEndian<quint32>(buffer->constData()) >> 8;
                if (buffer->size() < 9 + qsizetype(length))
                    return;
                const quint8 type = quint8(buffer->at(3));
                const quint8 flags = quint8(buffer->at(4));
                // The top bit is reserved and not part of the stream number.
                const quint32 stream = qFromBigEndian<quint32>(buffer->constData() + 5) & 0x7fffffff;
                buffer->remove(0, 9 + length);
                // Type 4 is settings and flag 1 its acknowledgement. Settings get an empty
                // acknowledgement; acknowledgements themselves must not be answered.
                if (type == 4 && !(flags & 1))
                    socket->write(frame(4, 1, 0, {}));
                // Types 0 and 1 are data and headers, where flag 1 means the client has finished
                // the stream. A request with a body is therefore answered after its last data
                // frame, not at its headers.
                if ((type == 0 || type == 1) && (flags & 1)) {
                    // ":status: 200" from the static table, then the body.
                    socket->write(frame(1, 4, stream, QByteArray(1, char(0x88))));
                    // Flag 1 ends the stream, which tells the client that the body is whole
                    // without a length header.
                    socket->write(frame(0, 1, stream, m_body));
                }
            }
        });
    }

    QByteArray m_body;
    QSslServer m_server;
};

// Trusts extra authorities in the process's default TLS settings while it lives.
struct TrustedWhileAlive {
    // Taken before the constructor's body changes the default, so the destructor can put the same
    // settings back.
    QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    explicit TrustedWhileAlive(const QList<QSslCertificate>& authorities)
    {
        QSslConfiguration trusting = previous;
        trusting.addCaCertificates(authorities);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedWhileAlive() { QSslConfiguration::setDefaultConfiguration(previous); }
};

TEST(StreamFallBack, AServerThatSpeaksOnlyHttp2IsReadByTheNetworkManager)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    Http2OnlyServer server("data: h2\n\n");
    if (server.certificate.isEmpty())
        GTEST_SKIP() << "openssl could not make a certificate";
    // run is given only an address, so trust in the test certificate has to come from the process
    // defaults, set before the first transfer.
    const TrustedWhileAlive trust(server.certificate);
    const QString url = QStringLiteral("https://127.0.0.1:%1/v1/x").arg(server.port());
    const Outcome pumped = run(url, true);
    // Kept now because the ordinary transfer adds to the same counter.
    const int pumpedHandshakes = server.handshakes;
    const Outcome ordinary = run(url, false);
    EXPECT_EQ(pumped, (Outcome{200, "data: h2\n\n", std::nullopt}));
    EXPECT_EQ(ordinary, pumped);
    // The first handshake finds no common protocol and the second one carries the request, so the
    // fall back costs one extra handshake.
    EXPECT_EQ(pumpedHandshakes, 2) << "the own reader's, then the network manager's";
}

struct HostRow {
    const char* name;
    const char* url;
    QByteArray host;
    friend void PrintTo(const HostRow& row, std::ostream* out) { *out << row.name; }
};

class StreamRequestHost : public testing::TestWithParam<HostRow> {};

TEST_P(StreamRequestHost, NamesThePortUnlessItIsTheSchemesOwn)
{
    const QByteArray head = StreamConnection::requestHead(QNetworkRequest(QUrl(GetParam().url)), "POST", 2, nullptr);
    // The line ends on both sides make the match exact; without them "api.example.com" would also
    // be found in "api.example.com:443".
    EXPECT_TRUE(head.contains("\r\nHost: " + GetParam().host + "\r\n")) << head.toStdString();
}

// A port is left out only when it belongs to the address's own scheme: 443 stays under http and 80
// stays under https. An IPv6 address keeps its brackets, which part it from the port, and capitals
// in a name become small letters.
INSTANTIATE_TEST_SUITE_P(Rows, StreamRequestHost,
                         testing::Values(HostRow{"PlainWithoutPort", "http://api.example.com/v1", "api.example.com"},
                                         HostRow{"PlainOnItsOwnPort", "http://api.example.com:80/v1", "api.example.com"},
                                         HostRow{"PlainOnTheSecurePort", "http://api.example.com:443/v1", "api.example.com:443"},
                                         HostRow{"PlainOnAnotherPort", "http://api.example.com:8080/v1", "api.example.com:8080"},
                                         HostRow{"SecureOnItsOwnPort", "https://api.example.com:443/v1", "api.example.com"},
                                         HostRow{"SecureOnThePlainPort", "https://api.example.com:80/v1", "api.example.com:80"},
                                         HostRow{"SecureOnAnotherPort", "https://api.example.com:8443/v1", "api.example.com:8443"},
                                         HostRow{"AddressSix", "http://[::1]:11434/v1", "[::1]:11434"},
                                         HostRow{"NameInCapitals", "https://API.Example.COM/v1", "api.example.com"}),
                         [](const testing::TestParamInfo<HostRow>& info) { return std::string(info.param.name); });

}  // namespace
