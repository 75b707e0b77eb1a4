// The first request of a fresh app, sent at its first paint (the first moment
// a user can press Return), through the app's model transport (HttpTransfer)
// to a server on 127.0.0.1: over HTTPS, its certificate from a private
// authority that SSL_CERT_FILE names beside the system's authorities and
// SSL_CERT_DIR the system's folder (as company, container and Nix setups
// have it), beside the same request over plain HTTP with the same variables,
// the two started one after the other in every round. The figure is the time
// from the paint to the answer's headers. Arg 0: the request as a turn sends
// it (a streamed answer asked for, so it goes over the app's own connection
// on the stream pump's thread); 1: a one-shot request (through the main
// thread's network manager, as the app's other requests).
#include "BenchHome.h"
#include "ChildSessionBus.h"
#include "ChildStart.h"
#include "PaintWatcher.h"
#include "base/Async.h"
#include "platform/FontConfigAhead.h"
#include "platform/FreedMemory.h"
#include "platform/SessionBus.h"
#include "platform/TrustedRoots.h"
#include "platform/UserDefaults.h"
#include "provider/HttpTransfer.h"
#include "store/HistoryPreload.h"
#include "store/WorkspaceFolders.h"
#include "ui/app/TamselApp.h"
#include "ui/kit/WebGraphics.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString systemBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
const QString systemFolder = QStringLiteral("/etc/ssl/certs");

bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A private authority, a certificate for 127.0.0.1 it signed, and bundle.pem:
// the system's authorities with the private one.
bool makeAuthority(const QString& folder)
{
    QFile extensions(folder + QStringLiteral("/leaf.cnf"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    if (!openssl(folder, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "1",
                          "-subj", "/CN=Tamsel Bench Authority", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                          "keyUsage=critical,keyCertSign,cRLSign"})
        || !openssl(folder, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr", "-subj",
                             "/CN=127.0.0.1"})
        || !openssl(folder, {"x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                             "leaf.pem", "-days", "1", "-extfile", "leaf.cnf"}))
        return false;
    QFile system(systemBundle);
    QFile authority(folder + QStringLiteral("/ca.pem"));
    QFile bundle(folder + QStringLiteral("/bundle.pem"));
    return system.open(QIODevice::ReadOnly) && authority.open(QIODevice::ReadOnly) && bundle.open(QIODevice::WriteOnly)
           && bundle.write(system.readAll() + authority.readAll()) > 0;
}

// Answers every request at once with an empty JSON body, over TLS or not.
class AnsweringServer {
public:
    explicit AnsweringServer(std::optional<QSslConfiguration> tls)
    {
        if (tls) {
            auto* secure = new QSslServer;
            secure->setSslConfiguration(*tls);
            m_server.reset(secure);
        } else
            m_server = std::make_unique<QTcpServer>();
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\n{}");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        if (m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
            m_url = QStringLiteral("%1://127.0.0.1:%2/v1/chat/completions")
                        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server->serverPort());
    }
    // Empty when it could not listen.
    QString url() const { return m_url; }

private:
    std::unique_ptr<QTcpServer> m_server;
    QString m_url;
};

// The two servers, answering on a thread of their own: each step of a
// handshake is taken as soon as it arrives, as by a server elsewhere, not
// when the parent's wait for its child comes round.
class ServingThread {
public:
    explicit ServingThread(const QSslConfiguration& tls)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_context, [this, tls] {
            m_secure = std::make_unique<AnsweringServer>(tls);
            m_plain = std::make_unique<AnsweringServer>(std::nullopt);
        }, Qt::BlockingQueuedConnection);
    }
    ~ServingThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] {
            m_secure.reset();
            m_plain.reset();
            m_context.moveToThread(QCoreApplication::instance()->thread());
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString secureUrl() const { return m_secure->url(); }
    QString plainUrl() const { return m_plain->url(); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<AnsweringServer> m_secure, m_plain;
};

// A child of this program sending to url at its first paint: the ms from the
// paint to the answer's headers; nullopt when it reported none.
std::optional<double> sendAtFirstPaint(const QString& url, bool oneShot, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--child-send"), url};
    if (oneShot)
        arguments.append(QStringLiteral("--one-shot"));
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("sentMs ") && !out.contains("failed") && clock.elapsed() < 60000
           && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    out += child.readAllStandardOutput();
    if (!out.contains("sentMs "))
        return std::nullopt;
    return childstart::figureOf(out, "sentMs ");
}

void BM_FirstTlsSendVsPlainHttp(benchmark::State& state)
{
    if (!QSslSocket::supportsSsl() || !QFile::exists(systemBundle)) {
        state.SkipWithError("no TLS backend or no system bundle");
        return;
    }
    QTemporaryDir folder;
    if (!makeAuthority(folder.path())) {
        state.SkipWithError("openssl could not make the authority");
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile key(folder.filePath(QStringLiteral("leaf.key")));
    const QList<QSslCertificate> leaf = QSslCertificate::fromPath(folder.filePath(QStringLiteral("leaf.pem")));
    if (leaf.isEmpty() || !key.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no server certificate");
        return;
    }
    tls.setLocalCertificate(leaf.first());
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    const ServingThread servers(tls);
    if (servers.secureUrl().isEmpty() || servers.plainUrl().isEmpty()) {
        state.SkipWithError("no server");
        return;
    }
    QProcessEnvironment environment = ChildSessionBus::childEnvironment();
    environment.insert(QStringLiteral("SSL_CERT_FILE"), folder.filePath(QStringLiteral("bundle.pem")));
    environment.insert(QStringLiteral("SSL_CERT_DIR"), systemFolder);
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.remove(QString::fromLatin1(name));
    std::optional<ChildSessionBus> bus;
    ChildSessionBus::startInto(bus, environment);
    const bool oneShot = state.range(0) != 0;
    state.SetLabel((environment.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))
                    + (oneShot ? QStringLiteral("/oneShot") : QStringLiteral("/streamed"))
                    + (bus ? QStringLiteral("/sessionBus") : QStringLiteral("/noBus")))
                       .toStdString());
    std::vector<double> plainMs, tlsMs, extraMs;
    for (auto _ : state) {
        const std::optional<double> floor = sendAtFirstPaint(servers.plainUrl(), oneShot, environment);
        const std::optional<double> first = sendAtFirstPaint(servers.secureUrl(), oneShot, environment);
        if (!floor || !first) {
            state.SkipWithError("a child's send failed (is the authority trusted?)");
            return;
        }
        plainMs.push_back(*floor);
        tlsMs.push_back(*first);
        extraMs.push_back(*first - *floor);
    }
    state.counters["plainHttpMs"] = childstart::median(plainMs);
    state.counters["tlsMs"] = childstart::median(tlsMs);
    state.counters["tlsMoreMs"] = childstart::median(extraMs);
    state.counters["worstTlsMoreMs"] = *std::max_element(extraMs.begin(), extraMs.end());
    state.counters["goalMoreMs"] = 50;
    childstart::countLoadAverage(state);
}
BENCHMARK(BM_FirstTlsSendVsPlainHttp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(9);

// The app started as the program starts it, over an empty home; at the first
// paint one request to url, and "sentMs" once its answer's headers came.
int childSend(int argc, char** argv, const QString& url, bool oneShot)
{
    freedmemory::settleThresholds();
    sessionbus::probeAhead();
    fontconfigahead::start();
    const QString history = benchhome::home().filePath(QStringLiteral("workspace.json"));
    historypreload::start(WorkspaceFolders::resolve(QString(), QString(), history, std::nullopt).historyFile);
    trustedroots::readAhead();  // as the program's main does
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    webgraphics::deferSharedContext();
    QApplication app(argc, argv);
    trustedroots::load();
    sessionbus::settle();
    TamselApp::preferLightScheme();
    TamselApp::applyAppFont();
    MemoryUserDefaults defaults;
    TamselApp::Options options;
    options.defaults = &defaults;
    options.historyOverride = history;
    options.checkUpdates = false;
    TamselApp scene(options);
    PaintWatcher watcher;
    scene.window()->installEventFilter(&watcher);
    async::launch(scene.start());
    while (!watcher.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer sinceSend;
    sinceSend.start();
    bool done = false;
    async::launch([](QString url, bool oneShot, QElapsedTimer* since, bool* done) -> QCoro::Task<> {
        try {
            QNetworkRequest request{QUrl(url)};
            request.setRawHeader("Content-Type", "application/json");
            if (!oneShot)
                request.setRawHeader("Accept", "text/event-stream, application/json");
            auto transfer = co_await HttpTransfer::open(ModelSession::standard(), request, "POST", "{}", CancellationToken::none());
            std::printf(transfer->status() == 200 ? "sentMs %.2f\n" : "failed %.2f\n", double(since->nsecsElapsed()) / 1e6);
        } catch (...) {
            std::printf("failed\n");
        }
        std::fflush(stdout);
        *done = true;
    }(url, oneShot, &sinceSend, &done));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    benchhome::quickExit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchhome::enter();
    if (argc >= 3 && QByteArray(argv[1]) == "--child-send")
        return childSend(1, argv, QString::fromLocal8Bit(argv[2]), argc > 3 && QByteArray(argv[3]) == "--one-shot");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
