#pragma once

#include "web/BrowserPage.h"

#include <memory>

class QWidget;

// A tab's page whose engine page comes from the web module on its first load
// or view: a tab that is only made loads neither the module nor the engine.
// Until then it is an empty page that is not loading. The engine page's
// events and questions pass through as this page's own.
class DeferredBrowserPage : public BrowserPage, private BrowserPage::Delegate {
    Q_OBJECT

public:
    explicit DeferredBrowserPage(QObject* parent = nullptr);
    ~DeferredBrowserPage() override;

    // The view of page, a deferred one or one made by the web module; made
    // with the engine page on first use, null when the module cannot load.
    static QWidget* viewOf(BrowserPage& page);

    QUrl url() const override;
    QString title() const override;
    bool isLoading() const override;
    Navigation load(const QUrl& url) override;
    void stop() override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    QCoro::Task<QJsonValue> evaluate(QString script) override;
    QSize viewportSize() const override;
    QCoro::Task<std::optional<QImage>> snapshot(int width) override;

private:
    // The engine page, made on the first call; null when the module cannot load.
    BrowserPage* engine();

    bool allowNavigation(BrowserPage& page, const BrowserNavigationAction& action) override;
    void newWindowRequested(BrowserPage& page, const QUrl& url, bool linkActivated) override;

    std::unique_ptr<BrowserPage> m_engine;
    bool m_tried = false;
};
