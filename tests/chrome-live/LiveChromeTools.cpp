/*
 * Serves the test pages, plays one address as public, and joins the Chrome tools to a real
 * browser. startChrome sets the page handler, prepares the plugin, adds the tools to the
 * dispatcher and then starts the browser on the plugin's socket path. After that, call and failure
 * send requests through the dispatcher, so startChrome has to come first.
 */
#include "LiveChromeTools.h"

#include "platform/ChromeApp.h"

#include <QFile>

namespace livechrome {

namespace {

// A file that can't be opened reads as empty, and the handler answers both with 404.
QByteArray page(const QString& name)
{
    QFile file(QStringLiteral(TAMSEL_CHROME_PAGES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace

void servePages(RawHttpServer& server, const QStringList& silent)
{
    server.alsoListen(QHostAddress(PlayedPublicNetwork::playedPublic));
    server.setHandler([silent, &server](const RawRequest& request) {
        // Drops the leading slash: "/second.html" becomes "second.html", the form the silent list
        // uses too.
        const QString name = QString::fromUtf8(request.path()).mid(1);
        if (silent.contains(name))
            return QByteArray();  // the server never answers
        // Pages that move on to second.html on 127.0.0.1, whatever name they were asked by.
        const QByteArray loopback = (server.baseUrl() + QStringLiteral("/second.html")).toUtf8();
        // Three ways to move on: by the HTTP answer before any page loads, by the document's
        // refresh, and by script.
        if (name == u"to-loopback-30x.html")
            return RawHttpServer::response(302, "text/html; charset=utf-8", "", "Location: " + loopback + "\r\n");
        if (name == u"to-loopback-refresh.html")
            return RawHttpServer::response(200, "text/html; charset=utf-8",
                                           "<!doctype html><meta http-equiv=\"refresh\" content=\"0; url=" + loopback +
                                               "\"><title>跳转</title><p>正在跳转。</p>");
        if (name == u"to-loopback-script.html")
            return RawHttpServer::response(200, "text/html; charset=utf-8",
                                           "<!doctype html><title>跳转</title><script>location = '" + loopback +
                                               "';</script><p>正在跳转。</p>");
        // A name with a slash in it counts as missing, so only files directly in the pages folder
        // are served.
        const QByteArray body = name.contains(u'/') ? QByteArray() : page(name);
        if (body.isEmpty())
            return RawHttpServer::response(404, "text/plain; charset=utf-8", "没有这个文件");
        return RawHttpServer::response(200, "text/html; charset=utf-8", body);
    });
}

QCoro::Task<QStringList> PlayedPublicNetwork::resolve(QString host)
{
    // The name is matched with its closing root dot: "pay.test." gets the fixed address, while
    // "pay.test" goes to the real lookup.
    if (host.endsWith(u".test."))
        co_return QStringList{QStringLiteral("93.184.216.34")};
    co_return co_await FetchNetwork::resolve(std::move(host));
}

bool PlayedPublicNetwork::admits(const QString& address) const
{
    // Widens the base rule by exactly one address.
    return address == playedPublic || FetchNetwork::admits(address);
}

void Tools::startChrome(ChromeTabTools::Hooks hooks, const QStringList& silentPages, const QString& extension)
{
    if (const std::optional<QString> missing = LiveChromium::unavailable())
        GTEST_SKIP() << "Chromium cannot start here: " << missing->toStdString();
    servePages(pages, silentPages);

    ChromeTabPlugin::Setup setup = ChromeTabPlugin::Setup::standard();
    setup.helper = QStringLiteral(TAMSEL_BIN_DIR "/TamselChromeHost");
    setup.extension = extension.isEmpty() ? QStringLiteral(TAMSEL_EXTENSION_DIR) : extension;
    setup.reveal = {};
    setup.chrome = [] { return chromeapp::program(); };  // found, and started by the test only
    setup.launch = {};
    plugin = std::make_shared<ChromeTabPlugin>(setup);
    plugin->prepare();
    manifest = plugin->manifestInstalled();
    // Defaults fill only the hooks a test left unset, and must do so before the hooks are moved
    // into the tools below.
    if (!hooks.raiseChrome)
        hooks.raiseChrome = [] {};
    if (!hooks.network)
        hooks.network = [this]() -> FetchNetwork& { return network; };
    // The browser goes through no proxy (--no-proxy-server), whatever the desktop says.
    if (!hooks.proxies)
        hooks.proxies = [] { return QStringList(); };
    dispatcher->add(std::make_unique<ChromeTabTools>(plugin, std::move(hooks)));

    if (!browser.start(*setup.extension, plugin->socketPath())) {
        // A chromium that exits is put down to the machine and skips the test; any other reason
        // fails it.
        if (browser.why().startsWith(u"chromium exited"))
            GTEST_SKIP() << "Chromium cannot start here: " << browser.why().toStdString();
        FAIL() << browser.why().toStdString();
    }
}

ToolRequest Tools::chromeRequest(const QString& name, const QJsonObject& arguments, Access mode)
{
    ToolRequest r = request(name, arguments, mode);
    r.useBrowser = true;
    ToolListRequest list;
    list.includeBrowser = true;
    // The offered names are drawn from the dispatcher's own definitions, with the browser tools
    // included.
    r.offered = toolcatalogue::names(dispatcher->toolDefinitions(list));
    return r;
}

QString Tools::call(const QString& name, const QJsonObject& arguments, Access mode)
{
    // Blocks until the tool is done. What invoke throws passes on to the caller, and failure turns
    // it into the message.
    begin(name, arguments);
    return async::runBlocking(dispatcher->invoke(chromeRequest(name, arguments, mode), turn, context));
}

QString Tools::failure(const QString& name, const QJsonObject& arguments, Access mode)
{
    return testsupport::thrownMessage([&] { call(name, arguments, mode); });
}

}  // namespace livechrome
