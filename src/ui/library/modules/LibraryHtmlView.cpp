#include "ui/library/modules/LibraryHtmlView.h"
#include "ui/kit/modules/WebScene.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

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

}  // namespace

bool LibraryHtmlView::allows(const QUrl& url, const QUrl& file)
{
    return url.adjusted(QUrl::RemoveFragment) == file.adjusted(QUrl::RemoveFragment);
}

LibraryHtmlView::LibraryHtmlView(const QString& file, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LibraryHtmlView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QUrl url = QUrl::fromLocalFile(file);
    // Made before the profile, so the page goes before the profile it uses.
    webscene::ready();
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("LibraryHtmlWebView"));
    // No storage name: an off-the-record profile that keeps nothing on disk.
    auto* profile = new QWebEngineProfile(this);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new OnlyTheFile(url, profile));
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
    m_view->load(url);
}

extern "C" Q_DECL_EXPORT QWidget* tamselMakeLibraryHtmlView(const QString& file, QWidget* parent)
{
    return new LibraryHtmlView(file, parent);
}
