// The live preview's page: whatever the document asks for, nothing leaves
// the preview scheme, no navigation or window replaces the one document, and
// assets come only from what the asset rule resolves.
#include "LoggingServer.h"
#include "support/EventPump.h"
#include "ui/inspector/modules/PreviewPage.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Loads small pages into a real PreviewPage and checks that outside requests, packets and
// navigations come to nothing. The fixture supplies the page's three rules: asset paths from a
// temporary folder, MIME types, and a navigation rule that accepts just the first main-frame load.
// Tests call show(), which waits for loadFinished, then read page state back through run(). Where
// something must not happen, the test pumps events for a fixed time before it judges.
class PreviewPageView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Chromium reads these flags when the engine starts, so they must be set before the first
        // view is made. A value already in the environment wins.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        PreviewPage::Rules rules;
        rules.asset = [this](const QUrl& url) -> std::optional<QString> {
            asked.append(url);
            const QString path = folder.filePath(url.path().mid(1));
            if (url.host() != QStringLiteral("preview") || url.path().contains(QStringLiteral("..")) ||
                !QFile::exists(path))
                return std::nullopt;
            return path;
        };
        rules.mime = [](const QString& file) { return QMimeDatabase().mimeTypeForFile(file).name().toUtf8(); };
        // The address alone is not enough: a reload or a link to the document itself asks for the
        // same one, and there only the initial flag tells it from the first load.
        rules.navigation = [](const QUrl& url, bool mainFrame, bool initial) {
            return mainFrame && initial && url == PreviewPage::documentUrl();
        };
        view = std::make_unique<QWebEngineView>();
        // The view is passed as the parent and owns the page, so page must not be used after
        // view.reset().
        page = new PreviewPage(rules, view.get());
        view->setPage(page);
        view->resize(600, 400);
        view->show();
    }
    void TearDown() override
    {
        // The page's rules capture this fixture, so the page goes while the folder and the list
        // still exist. The pump then lets pending engine events run.
        view.reset();
        pumpUntil([] { return false; }, 50);
    }
    bool show(const QString& html)
    {
        bool finished = false, ok = false;
        // Connected before the load starts, so the signal cannot be missed. The lambda writes to
        // locals, hence the disconnect before they go out of scope. If no signal comes in time, ok
        // stays false.
        auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool success) {
            finished = true;
            ok = success;
        });
        page->show(html);
        pumpUntil([&] { return finished; });
        QObject::disconnect(connection);
        return ok;
    }
    QVariant run(const QString& script)
    {
        QVariant value;
        bool done = false;
        // The result comes back later through the event loop, so the pump has to run until the
        // callback sets done.
        page->runJavaScript(script, [&](const QVariant& v) {
            value = v;
            done = true;
        });
        pumpUntil([&] { return done; });
        return value;
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    QList<QUrl> asked;
    std::unique_ptr<QWebEngineView> view;
    PreviewPage* page = nullptr;
};

TEST_F(PreviewPageView, NothingReachesTheNetworkWhateverThePageAsks)
{
    LoggingServer server;
    const QString base = server.url(QString());
    // Each %1 becomes the same base with its closing slash, so '%1s.css' asks the server for
    // /s.css.
    const QString html = QStringLiteral(
        "<link rel=dns-prefetch href='%1'><link rel=preconnect href='%1'>"
        "<link rel=stylesheet href='%1s.css'><img id=i src='%1i.png'>"
        "<iframe src='%1f.html'></iframe><script src='%1j.js'></script>"
        "<script>fetch('%1fetch').catch(()=>{}); new Image().src='%1beacon';"
        "navigator.sendBeacon && navigator.sendBeacon('%1send'); window.marker = 1;</script>")
                             .arg(base);
    ASSERT_TRUE(show(html));
    // Fetches and beacons may start after loadFinished, so a late request gets 600 ms to reach the
    // log.
    pumpUntil([] { return false; }, 600);
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(page->url(), PreviewPage::documentUrl());
}

// Peer connections send their STUN and TURN requests over UDP, around the
// request filter and the page's content policy: none may leave the page, by
// the page's own constructor or one taken from a frame it makes.
TEST_F(PreviewPageView, PeerConnectionsSendNoPacket)
{
    QUdpSocket listener;
    // Port 0 takes a free port. Both the STUN and the TURN entry below name it, so one counter
    // covers both.
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    int datagrams = 0;
    QObject::connect(&listener, &QUdpSocket::readyRead, [&] {
        // Each datagram has to be taken out, because readyRead is not emitted again while one is
        // left unread.
        while (listener.hasPendingDatagrams()) {
            listener.receiveDatagram();
            ++datagrams;
        }
    });
    write(QStringLiteral("style.css"), "body { color: rgb(4, 5, 6); }");
    const QString servers =
        QStringLiteral("[{urls: 'stun:127.0.0.1:%1'}, {urls: 'turn:127.0.0.1:%1?transport=udp', username: 'u', "
                       "credential: 'p'}]")
            .arg(listener.localPort());
    // dial() tries one way to reach a constructor. The data channel gives the offer something to
    // connect, and setLocalDescription starts the gathering that would send packets. A route whose
    // constructor is missing throws before its name is pushed, so window.opened lists the routes
    // that did get a connection. The made frame is appended last, so window[window.length - 1]
    // reaches it without its element.
    const QString html = QStringLiteral(
        "<link rel=stylesheet href='tamsel-asset://preview/style.css'>"
        "<iframe id=blank></iframe><iframe id=doc srcdoc='<p>x</p>'></iframe>"
        "<script>window.marker = 7; window.opened = [];"
        "function dial(name, make) { try { const pc = make({iceServers: %1}); pc.createDataChannel('d');"
        "  pc.createOffer().then(o => pc.setLocalDescription(o)).catch(() => {}); window.opened.push(name); }"
        "  catch (e) {} }"
        "const made = document.createElement('iframe'); document.body.appendChild(made);"
        "const routes = {"
        "  page: c => new RTCPeerConnection(c),"
        "  prefixed: c => new webkitRTCPeerConnection(c),"
        "  blank: c => new (document.getElementById('blank').contentWindow.RTCPeerConnection)(c),"
        "  srcdoc: c => new (document.getElementById('doc').contentWindow.RTCPeerConnection)(c),"
        "  made: c => new (made.contentWindow.RTCPeerConnection)(c),"
        "  indexed: c => new (window[window.length - 1].RTCPeerConnection)(c),"
        "  prototype: c => new (Object.getPrototypeOf(window).constructor.prototype.RTCPeerConnection)(c),"
        "};"
        "for (const name in routes) dial(name, routes[name]);</script>")
                             .arg(servers);
    ASSERT_TRUE(show(html));
    pumpUntil([&] { return datagrams > 0; }, 2500);
    EXPECT_EQ(datagrams, 0) << run(QStringLiteral("window.opened.join(' ')")).toString().toStdString();
    // The marker and the colour below show that the script ran and the stylesheet was applied, so
    // zero packets is not the result of a page that did nothing.
    EXPECT_EQ(run(QStringLiteral("window.marker")).toInt(), 7);
    pumpUntil([&] { return run(QStringLiteral("getComputedStyle(document.body).color")).toString() ==
                           QStringLiteral("rgb(4, 5, 6)"); }, 3000);
    EXPECT_EQ(run(QStringLiteral("getComputedStyle(document.body).color")).toString(), QStringLiteral("rgb(4, 5, 6)"));
}

TEST_F(PreviewPageView, LinksFormsScriptsAndWindowsLeaveTheDocumentInPlace)
{
    LoggingServer server;
    const QString target = server.url(QStringLiteral("away"));
    // The marker lives on the window object, so a reload or a new document would lose it even
    // where the address stays the same.
    ASSERT_TRUE(show(QStringLiteral("<a id=a href='%1'>go</a><a id=same href='tamsel-asset://document/'>me</a>"
                                    "<form id=f action='%1' method=post><input name=q value=1></form>"
                                    "<script>window.marker = 42;</script>")
                         .arg(target)));
    const struct {
        const char* name;
        QString script;
    } attempts[] = {
        {"link", QStringLiteral("document.getElementById('a').click()")},
        {"link_to_itself", QStringLiteral("document.getElementById('same').click()")},
        {"form", QStringLiteral("document.getElementById('f').submit()")},
        {"location", QStringLiteral("location = '%1'").arg(target)},
        {"window_open", QStringLiteral("String(window.open('%1'))").arg(target)},
        {"reload", QStringLiteral("location.reload()")},
    };
    for (const auto& attempt : attempts) {
        run(attempt.script);
        // Each attempt gets 250 ms for a navigation to start before the marker is read. All of
        // them run in turn on the one loaded page.
        pumpUntil([] { return false; }, 250);
        EXPECT_EQ(run(QStringLiteral("window.marker")).toInt(), 42) << attempt.name;
        EXPECT_EQ(page->url(), PreviewPage::documentUrl()) << attempt.name;
    }
    EXPECT_EQ(server.requests(), 0);
    EXPECT_FALSE(PreviewPage::passes(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(PreviewPage::passes(QUrl(QStringLiteral("data:image/png;base64,AA=="))));
}

TEST_F(PreviewPageView, AssetsComeOnlyFromWhatTheRuleResolves)
{
    write(QStringLiteral("style.css"), "body { color: rgb(1, 2, 3); }");
    ASSERT_TRUE(show(QStringLiteral("<link rel=stylesheet href='tamsel-asset://preview/style.css'>"
                                    "<img id=gone src='tamsel-asset://preview/missing.png' "
                                    "onerror=\"window.failed = true\">")));
    // The predicate runs a script at each turn and stops on a match or after 3000 ms. The EXPECT
    // reads the value again, so a timeout shows the colour found.
    pumpUntil([&] { return run(QStringLiteral("getComputedStyle(document.body).color")).toString() ==
                           QStringLiteral("rgb(1, 2, 3)"); }, 3000);
    EXPECT_EQ(run(QStringLiteral("getComputedStyle(document.body).color")).toString(), QStringLiteral("rgb(1, 2, 3)"));
    // missing.png was never written, so the rule returns nullopt and the onerror handler sets the
    // flag.
    pumpUntil([&] { return run(QStringLiteral("window.failed === true")).toBool(); }, 3000);
    EXPECT_TRUE(run(QStringLiteral("window.failed === true")).toBool());
    EXPECT_GE(page->served(), 1);
    EXPECT_GE(page->refused(), 1);
}

}  // namespace
