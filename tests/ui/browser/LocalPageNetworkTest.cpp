// A local file the in-app browser shows reaches no address on the network:
// the engine keeps its loads, links and forms from remote addresses, and the
// app keeps its WebSockets and peer connections from them too. A web page
// keeps both.
#include "EngineFixture.h"

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

using namespace enginetest;

namespace {

// A page's way out; HTTP stands for the page server's address, UDP for the
// port a STUN request would go to.
struct WayOut {
    const char* name;
    const char* body;
};

void PrintTo(const WayOut& row, std::ostream* out)
{
    *out << row.name;
}

// The window is a parameter so that a page can use the constructor of another frame. The data
// channel comes before the offer because an offer with no channel or media gathers no candidates;
// setLocalDescription then starts the gathering, which sends the STUN request.
const char* const dialFrom =
    "<script>function dial(w) { const c = new w.RTCPeerConnection({iceServers: [{urls: 'stun:127.0.0.1:UDP'}]});"
    " c.createDataChannel('d'); c.createOffer().then(o => c.setLocalDescription(o)); }</script>";

// Positions matter: WebPageNetwork takes the bodies at 7 (websocket) and 9 (peer_connection), so a
// row added before them shifts what it tests.
const WayOut kLocalWays[] = {
    {"picture", "<img src='HTTP/hit?picture'>"},
    {"script", "<script src='HTTP/hit?script'></script>"},
    {"frame", "<iframe src='HTTP/hit?frame'></iframe>"},
    {"location", "<script>setTimeout(() => { location.href = 'HTTP/hit?location'; }, 100)</script>"},
    {"form", "<form id=f method=post action='HTTP/hit?form'><input name=a value=b></form>"
             "<script>setTimeout(() => f.submit(), 100)</script>"},
    {"beacon", "<script>navigator.sendBeacon('HTTP/hit?beacon', 'x')</script>"},
    {"fetch", "<script>fetch('HTTP/hit?fetch', {mode: 'no-cors'}).catch(() => {})</script>"},
    {"websocket", "<script>new WebSocket('HTTP/hit?websocket'.replace('http', 'ws'))</script>"},
    {"websocket_from_a_blank_page", "<script>setTimeout(() => { location.href = 'about:blank'; }, 50)</script>"},
    {"peer_connection", "<script>dial(window)</script>"},
    {"peer_connection_of_a_blank_frame",
     "<iframe id=blank></iframe><script>dial(document.getElementById('blank').contentWindow)</script>"},
    {"peer_connection_in_a_srcdoc_frame",
     "<iframe srcdoc=\"<script>const c = new RTCPeerConnection({iceServers: [{urls: 'stun:127.0.0.1:UDP'}]});"
     " c.createDataChannel('d'); c.createOffer().then(o => c.setLocalDescription(o));</script>\"></iframe>"},
};

class LocalPageNetwork : public EngineTest, public testing::WithParamInterface<WayOut> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Port 0 lets the system pick a free one; body() reads the number afterwards, so the bind
        // must come first.
        ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
        QObject::connect(&udp, &QUdpSocket::readyRead, [this] {
            // Qt does not signal readyRead again while datagrams are left unread, so each signal
            // drains the queue.
            while (udp.hasPendingDatagrams()) {
                udp.receiveDatagram();
                ++datagrams;
            }
        });
        server.route("/hit", page("hit"));
    }
    QByteArray body(const char* text) const
    {
        // The dial script precedes each body, used or not. Replacement is case-sensitive: HTTP
        // becomes the server's address while the lower-case 'http' in the websocket rows stays,
        // for the page's own script to turn into 'ws'.
        return QByteArray(dialFrom).replace("UDP", QByteArray::number(udp.localPort())) +
               QByteArray(text)
                   .replace("HTTP", server.baseUrl().toUtf8())
                   .replace("UDP", QByteArray::number(udp.localPort()));
    }
    // Any request counts here, whatever its path, since a local page should cause none.
    bool reached() const { return !server.requests().isEmpty() || datagrams > 0; }

    QUdpSocket udp;
    int datagrams = 0;
};

TEST_P(LocalPageNetwork, ReachesNoAddress)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html(body(GetParam().body)));
    file.close();
    ASSERT_EQ(open(QUrl::fromLocalFile(file.fileName()), true), QString());
    // This row's page goes to about:blank by itself after 50 ms. The socket is opened from the
    // blank page once it is current, and the trailing 1 gives the script a plain value to return
    // instead of a WebSocket object.
    if (QByteArray(GetParam().name) == "websocket_from_a_blank_page") {
        ASSERT_TRUE(pumpUntil([&] { return browser->currentURL() == QUrl(QStringLiteral("about:blank")); }));
        pageValue(*browser, QStringLiteral("new WebSocket('%1/hit?blank'.replace('http', 'ws')); 1").arg(server.baseUrl()));
    }
    // Silence is the passing case, so the result is not asserted: a passing row waits the full 2
    // seconds, a failing one stops at the first contact.
    pumpUntil([&] { return reached(); }, 2000);
    for (const RawRequest& request : server.requests())
        ADD_FAILURE() << request.method.toStdString() << ' ' << request.target.toStdString();
    EXPECT_EQ(datagrams, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, LocalPageNetwork, testing::ValuesIn(kLocalWays),
                         [](const auto& info) { return std::string(info.param.name); });

// Serves the same bodies over HTTP. That they get through here shows that the silence in the local
// test comes from the page being local and not from a broken script.
class WebPageNetwork : public LocalPageNetwork {};

TEST_P(WebPageNetwork, KeepsItsConnections)
{
    server.route("/page", page(body(GetParam().body)));
    ASSERT_EQ(open(QUrl(server.baseUrl() + QStringLiteral("/page"))), QString());
    EXPECT_TRUE(pumpUntil([&] {
        // Loading the page is itself a request to this server, so reached() would be true at once;
        // only /hit proves the socket tried to connect.
        for (const RawRequest& request : server.requests())
            if (request.path() == "/hit")
                return true;
        return datagrams > 0;
    }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Ways, WebPageNetwork,
                         testing::Values(WayOut{"websocket", kLocalWays[7].body},
                                         WayOut{"peer_connection", kLocalWays[9].body}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
