#pragma once

#include "base/OneShotWait.h"
#include "web/BrowserPage.h"

#include <QList>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;

// A tab's page on the web engine: its own view (the pane borrows it), the
// navigation policy asked of the browser, numbered navigations paired with the
// engine's loading reports, scripts in the browser's own world, and the
// defaults of a page that no one answers: no alert, confirm or prompt panel,
// no file chooser, no permission, no full screen, certificate errors refused.
class WebEngineBrowserPage : public BrowserPage {
    Q_OBJECT

public:
    // The profile is fetched when the engine page is made: making a profile
    // starts the web engine, which no tab needs before its first use.
    using ProfileSource = std::function<QWebEngineProfile&()>;

    explicit WebEngineBrowserPage(QWebEngineProfile& profile, QObject* parent = nullptr);
    explicit WebEngineBrowserPage(ProfileSource profile, QObject* parent = nullptr);
    ~WebEngineBrowserPage() override;

    // The tab's view, made with its engine page on first use.
    QWebEngineView* view();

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
    class EnginePage;

    void ensureEngine();
    bool decide(const QUrl& url, int type, bool mainFrame);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void windowRequested(QWebEngineNewWindowRequest& request);
    void endCurrent(bool failed, bool cancelled);
    // Shows a view that is off screen in a host that never reaches the
    // screen, until the page has painted itself as it is now.
    QCoro::Task<bool> paintOffscreen();
    // Waits until the page painted its present state; false when the view went.
    QCoro::Task<bool> awaitPaint(bool offscreen);
    static size_t pictureKey(const QImage& picture);

    ProfileSource m_profile;
    QPointer<QWebEngineView> m_view;
    std::unique_ptr<QWidget> m_offscreen;  // holds the view for a picture while no pane does
    QPointer<QWebEnginePage> m_page;
    Navigation m_next = 1;
    Navigation m_requested = 0;  // started by load(), not yet reported
    Navigation m_current = 0;    // the navigation the engine reports on
    bool m_currentOpen = false;
    bool m_refused = false;  // the last main-frame request was refused
    QList<OneShotWait<QJsonValue>> m_scripts;
    struct Picture {
        QUrl address;
        size_t key = 0;
    };
    Picture m_lastPicture;  // the last snapshot's page and content
};
