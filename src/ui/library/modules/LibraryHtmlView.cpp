#include "ui/library/modules/LibraryHtmlView.h"
#include "ui/kit/modules/WebScene.h"

#include <QBuffer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

constexpr char kScheme[] = "tamsel-library";

class OnlyTheFile : public QWebEngineUrlRequestInterceptor {
public:
    OnlyTheFile(QUrl file, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), m_file(std::move(file)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!LibraryHtmlView::allows(info.requestUrl(), m_file))
            info.block(true);
    }

private:
    QUrl m_file;
};

// Serves the bytes at the document's address; the name is never read again.
class TheBytes : public QWebEngineUrlSchemeHandler {
public:
    TheBytes(QByteArray html, QUrl url, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_html(std::move(html)), m_url(std::move(url)),
          // The engine guesses the encoding of a local file, not of a served one: text that is UTF-8
          // is said to be; anything else is left to its marks and declarations.
          m_type(m_html.isValidUtf8() ? "text/html;charset=utf-8" : "text/html")
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        if (job->requestMethod() != "GET" || !LibraryHtmlView::allows(job->requestUrl(), m_url)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(m_html);
        buffer->open(QIODevice::ReadOnly);
        job->reply(m_type, buffer);
    }

private:
    QByteArray m_html;
    QUrl m_url;
    QByteArray m_type;
};

// As the module loads, before it makes any profile or page.
const bool schemeRegistered = (LibraryHtmlView::registerScheme(), true);

}  // namespace

bool LibraryHtmlView::allows(const QUrl& url, const QUrl& file)
{
    return url.adjusted(QUrl::RemoveFragment) == file.adjusted(QUrl::RemoveFragment);
}

void LibraryHtmlView::registerScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(kScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Only the view's own profile has a handler for it.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

LibraryHtmlView::LibraryHtmlView(QByteArray html, const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LibraryHtmlView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_url.setScheme(QString::fromLatin1(kScheme));
    m_url.setHost(QStringLiteral("document"));
    m_url.setPath(QLatin1Char('/') + name, QUrl::DecodedMode);
    // Made before the profile, so the page goes before the profile it uses.
    webscene::ready();
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("LibraryHtmlWebView"));
    // No storage name: an off-the-record profile that keeps nothing on disk.
    auto* profile = new QWebEngineProfile(this);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new OnlyTheFile(m_url, profile));
    profile->installUrlSchemeHandler(kScheme, new TheBytes(std::move(html), m_url, profile));
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    auto* page = new QWebEnginePage(profile, m_view);
    m_view->setPage(page);
    connect(m_view, &QWebEngineView::loadFinished, this, &LibraryHtmlView::loadFinished);
    layout->addWidget(m_view);
    m_view->load(m_url);
}

extern "C" Q_DECL_EXPORT QWidget* tamselMakeLibraryHtmlView(const QByteArray& html, const QString& name,
                                                            QWidget* parent)
{
    return new LibraryHtmlView(html, name, parent);
}
