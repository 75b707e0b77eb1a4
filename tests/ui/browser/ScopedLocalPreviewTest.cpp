// A page the model wrote into the working folder, opened by the model in
// the in-app browser without a card in the scoped mode: it shows and its
// scripts run, and it reaches no address on the network, neither by a
// WebSocket nor by a peer connection.
#include "base/Async.h"
#include "../ScriptedToolCalls.h"
#include "../UiTestSupport.h"
#include "EngineFixture.h"

#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "support/InMemoryKeychain.h"
#include "support/OrdinaryUser.h"
#include "support/RawHttpServer.h"
#include "ui/app/AppTurnStack.h"
#include "ui/desktop/PermissionCard.h"

#include <QLabel>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

class ScopedLocalPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        enginetest::keepHttpCacheInMemory();
        // Bound before the app starts, because the page text written later needs the port number.
        ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
        QObject::connect(&udp, &QUdpSocket::readyRead, [this] {
            while (udp.hasPendingDatagrams()) {
                udp.receiveDatagram();
                ++datagrams;
            }
        });
        TamselApp::applyAppFont();
        TamselApp& app = started.start(&keychain);
        workspace = &app.workspace();
        view = app.view();
        scriptedcalls::useModelOf(*workspace, server);
        workspace->setAccess(Access::scoped);
        // The canonical path has no symbolic links in it, so the tool calls and the project folder
        // name the directory by its real path.
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        ASSERT_TRUE(QDir().mkpath(folder));
        uitest::settle();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp. If the socket could not be
        // bound, the app was not started and there is nothing to wait for or end.
        if (!workspace)
            return;
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
    }

    void send(const QString& text) { ASSERT_TRUE(scriptedcalls::send(*view, text)); }

    // The cards the window shows, by their titles and details.
    QString cards() const
    {
        // Used in the failure message of the wait for the run's end, where the text of an open
        // card explains what the run is stuck on. Hidden cards are left out.
        QStringList shown;
        for (PermissionCard* card : view->findChildren<PermissionCard*>())
            if (card->isVisible())
                for (QLabel* label : card->findChildren<QLabel*>())
                    shown.append(label->text());
        return shown.join(u'\n');
    }

    FakeModelServer server;
    RawHttpServer outside;
    QUdpSocket udp;
    int datagrams = 0;
    InMemoryKeychain keychain;
    AppHome started;
    // Stays null until the app has started, which is what TearDown tests.
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QString folder;
};

TEST_F(ScopedLocalPreview, APageTheRunLeftShowsAndReachesNoAddress)
{
    outside.route("/hit", RawHttpServer::response(200, "text/plain", "hit"));
    // The script sets the title from 'waiting' to 'ran' before it tries the network, so the title
    // shows that scripts run even if a later statement throws. %1 takes the HTTP address and %2
    // the UDP port, in the order of the arg() calls.
    const QString page =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=utf-8><title>waiting</title></head><body><p>预览正文</p>"
                       "<script>document.title = 'ran'; new WebSocket('%1/hit?websocket'.replace('http', 'ws'));"
                       "const c = new RTCPeerConnection({iceServers: [{urls: 'stun:127.0.0.1:%2'}]});"
                       "c.createDataChannel('d'); c.createOffer().then(o => c.setLocalDescription(o));"
                       "</script></body></html>")
            .arg(outside.baseUrl())
            .arg(udp.localPort());
    ConversationActions::of(*workspace).newChat();
    const QUuid chat = *workspace->selected();
    // The folder is set on the conversation and as the history's current directory, so the page
    // written below lies inside the folder that the run works in.
    workspace->modifyHistory([&](History& history) {
        history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
        history.directory = StoredUrl::fromLocalPath(folder, true);
    });
    view->refreshNow();
    uitest::settle();

    // The replies are queued in the order the run needs them: the file has to be written before
    // the next call can open it. Both calls name it by a plain path, not by a file URL.
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                            {{"path", folder + QStringLiteral("/page.html")}, {"content", page}}));
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("open_page"), {{"url", folder + QStringLiteral("/page.html")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("页面已打开。")));
    send(QStringLiteral("做一个页面并在内置浏览器里预览"));

    // No card: the run ends by itself.
    ASSERT_TRUE(pumpUntil([&] {
        const ::Run* run = nullptr;
        for (const ::Run& stored : workspace->history().runs)
            if (stored.conversation == chat)
                run = &stored;
        // A run waiting for a card would still be live, so reaching this state within the minute
        // also shows that nothing had to be answered.
        return workspace->sessions().router().isEmpty() && run && !runstatus::isLive(run->status);
    }, 60000)) << "the run waits, on a card or otherwise: " << cards().toStdString();
    ASSERT_TRUE(QFileInfo(folder + QStringLiteral("/page.html")).isFile()) << "the run's page did not land";
    // One request carries the user's message, the next the result of the write and the third the
    // result of open_page, so index 2 is where the preview's result is found. The size is asserted
    // first because at(2) needs it.
    ASSERT_GE(server.requests().size(), 3);
    EXPECT_TRUE(server.requests().at(2).body.contains(QStringLiteral("已打开本地预览").toUtf8()))
        << server.requests().at(2).body.toStdString();
    Browser& browser = started.app().turnStack().browser();
    // The title reaches the browser's state some time after the script ran, so it is polled, and a
    // browser with no selected page counts as not yet.
    EXPECT_TRUE(pumpUntil([&] { return browser.selected() && browser.selected()->title == u"ran"; }, 5000)) << "the page's script did not run";

    view->refreshNow();
    uitest::settle();
    started.app().window()->grab().save(uitest::grabFolder() + QStringLiteral("/scoped-local-preview.png"));

    // This wait starts after the title was checked, so the script has had its turn by then. The
    // outcome is not asserted, because no contact in 2 seconds is the good case; the loop below
    // names each request that did come.
    pumpUntil([&] { return !outside.requests().isEmpty() || datagrams > 0; }, 2000);
    for (const RawRequest& request : outside.requests())
        ADD_FAILURE() << "the page reached " << request.method.toStdString() << ' ' << request.target.toStdString();
    EXPECT_EQ(datagrams, 0) << "the page's peer connection sent packets";
}

TEST(ScopedLocalPreviewAsUser, APageTheRunLeftShowsAndReachesNoAddress)
{
    // Hands the test above, by its full GoogleTest name, to a helper that runs it as an ordinary
    // user. The string is not checked by the compiler, so renaming the fixture or the test means
    // changing it too.
    testsupport::runAsOrdinaryUser(QStringLiteral("ScopedLocalPreview.APageTheRunLeftShowsAndReachesNoAddress"));
}

}  // namespace
