#pragma once

#include "LiveChromium.h"
#include "support/RawHttpServer.h"
#include "tools/ChromeTabTools.h"
#include "tools/ToolTestSupport.h"

#include <QStringList>
#include <memory>

// The Chrome tools end to end: the app's tools through ToolDispatcher::invoke,
// the real host, our extension in Debian's chromium, and the fixture pages of
// pages/ served on 127.0.0.1.
namespace livechrome {

// Serves the fixture pages by name; a name in silent gets no answer at all.
// to-loopback-30x.html, to-loopback-refresh.html and to-loopback-script.html
// lead to second.html on 127.0.0.1 by a 302, a meta refresh and location=.
void servePages(RawHttpServer& server, const QStringList& silent = {});

class Tools : public tooltest::ToolFixture {
protected:
    RawHttpServer pages;
    LiveChromium browser;
    std::shared_ptr<ChromeTabPlugin> plugin;

    // Serves the pages, adds the Chrome tools with hooks and starts chromium
    // on the plugin's socket; skips the test where chromium cannot start.
    void startChrome(ChromeTabTools::Hooks hooks, const QStringList& silentPages = {});

    QString url(const QString& name) const { return pages.baseUrl() + u'/' + name; }
    ToolRequest chromeRequest(const QString& name, const QJsonObject& arguments, Access mode);
    QString call(const QString& name, const QJsonObject& arguments = {}, Access mode = Access::full);
    // The message the call throws.
    QString failure(const QString& name, const QJsonObject& arguments = {}, Access mode = Access::full);
};

}  // namespace livechrome
