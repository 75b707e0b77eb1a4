#pragma once

#include "LiveChromium.h"
#include "support/RawHttpServer.h"
#include "tools/ChromeTabTools.h"
#include "tools/ToolTestSupport.h"
#include "web/FetchNetwork.h"

#include <QStringList>
#include <memory>

// The Chrome tools end to end: the app's tools through ToolDispatcher::invoke,
// the real host, our extension in Debian's chromium, and the fixture pages of
// pages/ served on 127.0.0.1, also as a played public site.
namespace livechrome {

// Serves the fixture pages by name, at the server's own address and at the
// played public address as well; a name in silent gets no answer at all.
// to-loopback-30x.html, to-loopback-refresh.html and to-loopback-script.html
// lead to second.html on 127.0.0.1 by a 302, a meta refresh and location=.
void servePages(RawHttpServer& server, const QStringList& silent = {});

// The app's resolver as it answers for a public site: names under .test
// resolve to a public address, which nothing connects to (chromium itself
// takes them to 127.0.0.2, the played public address, and rebound.test to
// 127.0.0.1); every other name as the system resolves it. The played public
// address is one of the public internet's here.
class PlayedPublicNetwork : public FetchNetwork {
public:
    static inline const QString playedPublic = QStringLiteral("127.0.0.2");

    QCoro::Task<QStringList> resolve(QString host) override;
    bool admits(const QString& address) const override;
};

class Tools : public tooltest::ToolFixture {
protected:
    RawHttpServer pages;
    LiveChromium browser;
    std::shared_ptr<ChromeTabPlugin> plugin;
    PlayedPublicNetwork network;

    // Serves the pages, adds the Chrome tools with hooks and starts chromium
    // on the plugin's socket with the extension folder (the build's when
    // empty); skips the test where chromium cannot start. Without a network
    // of its own, the tools resolve with PlayedPublicNetwork.
    void startChrome(ChromeTabTools::Hooks hooks, const QStringList& silentPages = {}, const QString& extension = {});

    // The fixture page as a public web site serves it (site.test on the pages' port).
    QString url(const QString& name) const
    {
        return QStringLiteral("http://site.test:") + QString::number(pages.port()) + u'/' + name;
    }
    // The same page on this machine, at 127.0.0.1.
    QString loopbackUrl(const QString& name) const { return pages.baseUrl() + u'/' + name; }
    ToolRequest chromeRequest(const QString& name, const QJsonObject& arguments, Access mode);
    QString call(const QString& name, const QJsonObject& arguments = {}, Access mode = Access::full);
    // The message the call throws.
    QString failure(const QString& name, const QJsonObject& arguments = {}, Access mode = Access::full);
};

}  // namespace livechrome
