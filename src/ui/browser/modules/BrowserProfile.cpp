#include "ui/browser/modules/BrowserProfile.h"
#include "ui/kit/modules/NoPeerConnections.h"
#include "ui/kit/modules/WebScene.h"

#include <QCoreApplication>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace browserprofile {

namespace {

// Remembers the link that the last click in the page landed on, so that a
// request for a new window can be told apart from one made by a script.
const char* linkRecorder = R"JS(
(function () {
  if (window.__tamselLinkActivation !== undefined) return;
  window.__tamselLinkActivation = null;
  document.addEventListener('click', function (event) {
    const target = event.target;
    const link = target && target.closest ? target.closest('a[href]') : null;
    window.__tamselLinkActivation = link ? {href: link.href, at: Date.now()} : null;
  }, true);
})();
)JS";

bool isWeb(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// Whether a request leaves a page of no web address (a local file, or a blank
// page one opened) for the network.
bool leavesLocalPage(const QUrl& page, const QUrl& request)
{
    if (isWeb(page))
        return false;
    const QString scheme = request.scheme().toLower();
    return isWeb(request) || scheme == u"ws" || scheme == u"wss";
}

// The engine keeps a file page from remote addresses, but for its WebSockets.
class LocalPagesStayLocal : public QWebEngineUrlRequestInterceptor {
public:
    explicit LocalPagesStayLocal(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (leavesLocalPage(info.firstPartyUrl(), info.requestUrl()))
            info.block(true);
    }
};

}  // namespace

QWebEngineProfile& shared()
{
    static QWebEngineProfile* profile = [] {
        webscene::ready();
        auto* made = new QWebEngineProfile(QStringLiteral("browser"), QCoreApplication::instance());
        made->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        QWebEngineSettings* settings = made->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        made->setUrlRequestInterceptor(new LocalPagesStayLocal(made));
        made->scripts()->insert(nopeers::script(nopeers::Documents::local));
        QObject::connect(made, &QWebEngineProfile::downloadRequested, made,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        QWebEngineScript recorder;
        recorder.setName(QStringLiteral("tamsel-link-recorder"));
        recorder.setWorldId(browserWorld);
        recorder.setInjectionPoint(QWebEngineScript::DocumentCreation);
        recorder.setRunsOnSubFrames(false);
        recorder.setSourceCode(QString::fromUtf8(linkRecorder));
        made->scripts()->insert(recorder);
        return made;
    }();
    return *profile;
}

}  // namespace browserprofile
