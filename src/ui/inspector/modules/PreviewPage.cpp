#include "ui/inspector/modules/PreviewPage.h"
#include "ui/kit/modules/NoPeerConnections.h"
#include "ui/kit/modules/WebScene.h"

#include "base/OwnFile.h"
#include "inspector/InspectorSandbox.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

class PreviewPage::Handler : public QWebEngineUrlSchemeHandler {
public:
    explicit Handler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}
    PreviewPage* page = nullptr;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // Every task is answered before this returns.
        if (!page || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QUrl url = job->requestUrl();
        if (url == PreviewPage::documentUrl()) {
            reply(job, "text/html", page->m_document);
            return;
        }
        const std::optional<QString> file = page->m_rules.asset ? page->m_rules.asset(url) : std::nullopt;
        // Looked at again as it is read: what the rule saw may have been
        // replaced since by a pipe (which would hold the window) or a larger file.
        const ownfile::Read read = file ? ownfile::read(*file, InspectorSandbox::kAssetLimit) : ownfile::Read{};
        if (read.outcome != ownfile::Read::Outcome::loaded) {
            ++page->m_refused;
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        ++page->m_served;
        reply(job, page->m_rules.mime ? page->m_rules.mime(*file) : QByteArray("application/octet-stream"), read.bytes);
    }

private:
    static void reply(QWebEngineUrlRequestJob* job, const QByteArray& mime, const QByteArray& bytes)
    {
        auto* buffer = new QBuffer(job);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        job->reply(mime, buffer);
    }
};

class PreviewPage::Filter : public QWebEngineUrlRequestInterceptor {
public:
    explicit Filter(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!PreviewPage::passes(info.requestUrl()))
            info.block(true);
    }
};


QUrl PreviewPage::documentUrl()
{
    return QUrl(QStringLiteral("tamsel-asset://document/"));
}

void PreviewPage::registerScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(kScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // A secure context; only the preview's own profile has a handler for it.
        // The document and its assets are different hosts of the scheme, so
        // module scripts and fonts are cross-origin loads and need CORS.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

namespace {
// As the module loads, before it makes any profile or page: the engine takes
// schemes until its first profile, also after the application object exists.
const bool schemeRegistered = (PreviewPage::registerScheme(), true);
}  // namespace

bool PreviewPage::passes(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String(kScheme) || scheme == QLatin1String("data");
}

PreviewPage::PreviewPage(Rules rules, QObject* parent)
    // No storage name: an off-the-record profile, one per page, gone with it.
    : PreviewPage((webscene::ready(), new QWebEngineProfile(static_cast<QObject*>(nullptr))), std::move(rules), parent)
{
}

PreviewPage::PreviewPage(QWebEngineProfile* profile, Rules rules, QObject* parent)
    : QWebEnginePage(profile, parent), m_profile(profile), m_rules(std::move(rules))
{
    // Every load reads the files afresh: a refresh shows what is on disk now.
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->setUrlRequestInterceptor(new Filter(profile));
    auto* handler = new Handler(profile);
    handler->page = this;
    profile->installUrlSchemeHandler(kScheme, handler);
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    scripts().insert(nopeers::script(nopeers::Documents::all));
}

PreviewPage::~PreviewPage()
{
    // The page goes before the profile it uses; the handler forgets the page first.
    if (auto* handler = m_profile->findChild<Handler*>())
        handler->page = nullptr;
    m_profile->deleteLater();
}

void PreviewPage::show(const QString& html)
{
    m_document = html.toUtf8();
    load(documentUrl());
}

bool PreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const bool initial = type == NavigationTypeTyped || type == NavigationTypeOther;
    return m_rules.navigation && m_rules.navigation(url, isMainFrame, initial);
}

QWebEnginePage* PreviewPage::createWindow(WebWindowType)
{
    return nullptr;
}
