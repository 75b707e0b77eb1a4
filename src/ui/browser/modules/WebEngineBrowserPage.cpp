/*
 * Runs one tab's page on Qt WebEngine and turns the engine's load reports into numbered
 * navigations that start, commit, and finish or fail. The first view() or load() makes the engine;
 * before that the other calls return empty values or do nothing. Main-frame navigations are put to
 * the delegate, while dialogs, file choosers and permission requests are refused here. Scripts and
 * snapshots are coroutines during which the page may be destroyed, so they hold a guarded pointer
 * and check it before using the page again.
 */
#include "ui/browser/modules/WebEngineBrowserPage.h"
#include "ui/kit/modules/WebScene.h"

#include "attachments/ChatImageStore.h"
#include "base/Async.h"
#include "ui/browser/modules/BrowserProfile.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QPixmap>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QCoroTimer>
#include <chrono>

namespace {

// The engine reports a navigation it abandoned with this network error.
constexpr int abortedError = -3;

// Typed addresses and redirects count as other. There is no default case, so the compiler can
// point out an enumerator that a newer Qt adds.
BrowserNavigationAction::Kind kindOf(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return BrowserNavigationAction::Kind::linkActivated;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return BrowserNavigationAction::Kind::formSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return BrowserNavigationAction::Kind::backForward;
    case QWebEnginePage::NavigationTypeReload:
        return BrowserNavigationAction::Kind::reload;
    case QWebEnginePage::NavigationTypeTyped:
    case QWebEnginePage::NavigationTypeRedirect:
    case QWebEnginePage::NavigationTypeOther:
        break;
    }
    return BrowserNavigationAction::Kind::other;
}

}  // namespace

// Answers the engine without showing anything: alerts vanish, confirm and prompt count as
// cancelled, and a file chooser returns no files. Only navigations are passed to the owner, which
// is held by reference and deletes the view, this page's parent, in its own destructor.
class WebEngineBrowserPage::EnginePage : public QWebEnginePage {
public:
    EnginePage(QWebEngineProfile& profile, WebEngineBrowserPage& owner, QObject* parent)
        : QWebEnginePage(&profile, parent), m_owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return m_owner.decide(url, int(type), isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    WebEngineBrowserPage& m_owner;
};

// The profile is captured by reference, so it has to outlive this page.
WebEngineBrowserPage::WebEngineBrowserPage(QWebEngineProfile& profile, QObject* parent)
    : WebEngineBrowserPage([&profile]() -> QWebEngineProfile& { return profile; }, parent)
{
}

// Only stores the source. It is called in ensureEngine(), so making a page does not yet make a
// profile.
WebEngineBrowserPage::WebEngineBrowserPage(ProfileSource profile, QObject* parent)
    : BrowserPage(parent), m_profile(std::move(profile))
{
}

QWebEngineView* WebEngineBrowserPage::view()
{
    ensureEngine();
    return m_view;
}

void WebEngineBrowserPage::ensureEngine()
{
    if (m_page)
        return;

    webscene::ready();
    m_view = new QWebEngineView();
    // The page is a child of the view, so deleting the view deletes both.
    m_page = new EnginePage(m_profile(), *this, m_view);
    m_view->setPage(m_page);
    // Gives the page a usable size before a pane lays it out; snapshot() returns nothing for an
    // empty view.
    m_view->resize(1024, 768);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebEngineBrowserPage::loadingChanged);
    // The address change marks the commit of the open navigation. A change while none is open is
    // not reported.
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] {
        if (m_currentOpen)
            emit navigationCommitted(m_current);
    });
    connect(m_page, &QWebEnginePage::newWindowRequested, this, &WebEngineBrowserPage::windowRequested);
    // The signal passes the error as const, but rejecting it is a non-const call.
    connect(m_page, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError& error) { const_cast<QWebEngineCertificateError&>(error).rejectCertificate(); });
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                m_page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(m_page, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(m_page, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(m_page, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
}

WebEngineBrowserPage::~WebEngineBrowserPage()
{
    // Scripts still waiting get a null value, or their coroutines would never resume. The list is
    // moved out first, so the loop does not depend on the member while waiters are completed.
    for (OneShotWait<QJsonValue>& wait : std::exchange(m_scripts, {}))
        wait.complete(QJsonValue());
    // Deleting the page may still emit signals; they must not reach an object that is being
    // destroyed.
    if (m_page)
        m_page->disconnect(this);
    delete m_view.data();
}

QUrl WebEngineBrowserPage::url() const
{
    return m_page ? m_page->url() : QUrl();
}

// Removing the scheme leaves an address that starts with two slashes, which mid(2) drops before
// the comparison.
QString WebEngineBrowserPage::title() const
{
    if (!m_page)
        return QString();
    const QString title = m_page->title();
    const QUrl address = m_page->url();
    // Without a title of its own the engine shows the address.
    if (title == address.toString() || title == address.toDisplayString() ||
        title == address.toString(QUrl::RemoveScheme).mid(2) ||
        title == address.toDisplayString(QUrl::RemoveScheme).mid(2))
        return QString();
    return title;
}

bool WebEngineBrowserPage::isLoading() const
{
    return m_page && m_page->isLoading();
}

BrowserPage::Navigation WebEngineBrowserPage::load(const QUrl& url)
{
    ensureEngine();
    // The number is set before the engine is called, because decide() and loadingChanged() pick it
    // up from here. With m_next at 5 this load returns 5, and the next navigation gets 6.
    m_requested = m_next++;
    m_page->load(url);
    return m_requested;
}

void WebEngineBrowserPage::stop()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

void WebEngineBrowserPage::goBack()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Back);
}

void WebEngineBrowserPage::goForward()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Forward);
}

void WebEngineBrowserPage::reload()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Reload);
}

bool WebEngineBrowserPage::decide(const QUrl& url, int type, bool mainFrame)
{
    // Frames inside the page navigate without the delegate being asked.
    if (!mainFrame)
        return true;
    Delegate* browser = delegate();
    BrowserNavigationAction action{url, kindOf(QWebEnginePage::NavigationType(type)), QStringLiteral("GET")};
    const bool allowed = !browser || browser->allowNavigation(*this, action);
    // Remembered for loadingChanged(), where the failure that follows a refusal then counts as
    // cancelled.
    m_refused = !allowed;
    // Applies to a load() refused before it started. If it was number 7, m_requested goes back to
    // 0, so that a later navigation cannot take over 7, and 7 is reported as cancelled.
    if (!allowed && m_requested != 0 && QWebEnginePage::NavigationType(type) == QWebEnginePage::NavigationTypeTyped) {
        // The engine reports nothing for a load it never started.
        const Navigation refused = std::exchange(m_requested, 0);
        QPointer<WebEngineBrowserPage> self(this);
        // Posted, because this can run inside load(), before the caller has received the number
        // that the signal carries.
        postToMainThread([self, refused] {
            if (self)
                emit self->navigationFailed(refused, true);
        });
    }
    return allowed;
}

// Ends the open navigation at most once: if a stop is followed by a failure report, the second
// finds nothing open. The flag is cleared before the signal, so a listener that starts another
// load finds the old one closed.
void WebEngineBrowserPage::endCurrent(bool failed, bool cancelled)
{
    if (!m_currentOpen)
        return;
    m_currentOpen = false;
    if (failed)
        emit navigationFailed(m_current, cancelled);
    else
        emit navigationFinished(m_current);
}

void WebEngineBrowserPage::loadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // A start while another navigation is open cancels that one, so its end is heard before
        // the new start.
        endCurrent(true, true);
        // A navigation begun by load() takes the number already handed out; one begun by the page,
        // such as a followed link, takes a fresh one.
        m_current = m_requested != 0 ? std::exchange(m_requested, 0) : m_next++;
        m_currentOpen = true;
        m_refused = false;
        emit navigationStarted(m_current);
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        endCurrent(false, false);
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        endCurrent(true, true);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        endCurrent(true, m_refused || info.errorCode() == abortedError);
        return;
    }
}

void WebEngineBrowserPage::windowRequested(QWebEngineNewWindowRequest& request)
{
    // The request is never taken up; a followed link loads in a tab of its own.
    const QUrl url = request.requestedUrl();
    // The answer arrives later, so the callback keeps a copy of the address and a guarded pointer,
    // not the request. Reading the record also clears it, so one click vouches for one window. The
    // click must be on the same address and under 2000 ms old: 300 ms counts as a followed link,
    // 2500 ms does not. Without a record the age defaults to 1e9 and fails the test.
    QPointer<WebEngineBrowserPage> self(this);
    m_page->runJavaScript(QStringLiteral("(function(){const a=window.__tamselLinkActivation;"
                                         "window.__tamselLinkActivation=null;"
                                         "return a?{href:a.href,age:Date.now()-a.at}:null;})()"),
                          browserprofile::browserWorld, [self, url](const QVariant& answer) {
                              if (!self || !self->delegate())
                                  return;
                              const QJsonObject link = QJsonValue::fromVariant(answer).toObject();
                              const bool activated = QUrl(link.value(u"href").toString()) == url &&
                                                     link.value(u"age").toDouble(1e9) < 2000;
                              self->delegate()->newWindowRequested(*self, url, activated);
                          });
}

QCoro::Task<QJsonValue> WebEngineBrowserPage::evaluate(QString script)
{
    if (!m_page)
        co_return QJsonValue();
    // Copies of the wait share one result. The callback completes it through its copy, and the
    // destructor through the one in m_scripts, so the coroutine resumes either way.
    OneShotWait<QJsonValue> wait;
    m_scripts.append(wait);
    QPointer<WebEngineBrowserPage> self(this);
    m_page->runJavaScript(script, browserprofile::browserWorld, [self, wait](const QVariant& answer) mutable {
        wait.complete(QJsonValue::fromVariant(answer));
        if (self)
            self->m_scripts.removeIf([&](const OneShotWait<QJsonValue>& w) { return w.isSettled(); });
    });
    co_return co_await wait.wait();
}

QSize WebEngineBrowserPage::viewportSize() const
{
    return m_view ? m_view->size() : QSize();
}

// Moves the view into a host window that Qt treats as shown but never puts on screen, so that the
// page paints. The host is made once and kept; snapshot() hides it afterwards. The view must
// exist.
QCoro::Task<bool> WebEngineBrowserPage::paintOffscreen()
{
    QPointer<WebEngineBrowserPage> self(this);
    if (!m_offscreen) {
        m_offscreen = std::make_unique<QWidget>();
        m_offscreen->setObjectName(QStringLiteral("BrowserOffscreenHost"));
        m_offscreen->setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(m_offscreen.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Read before the move, since the host's layout will resize the view. Giving the host the same
    // size keeps the page's layout as it was.
    const QSize size = m_view->size();
    if (m_view->parentWidget() != m_offscreen.get()) {
        m_view->setParent(m_offscreen.get());
        m_offscreen->layout()->addWidget(m_view);
    }
    m_offscreen->resize(size);
    // Changing a widget's parent hides it, so it has to be shown again.
    m_view->show();
    m_offscreen->show();
    // A page that is not shown runs no animation frames until it is.
    co_return co_await awaitPaint(true);
}

QCoro::Task<bool> WebEngineBrowserPage::awaitPaint(bool offscreen)
{
    QPointer<WebEngineBrowserPage> self(this);
    // The second animation frame from now comes after the page painted what
    // it holds now, a change a script just made to it included.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The fresh token tells this wait's frames from those of an earlier wait that finish late.
    co_await evaluate(QStringLiteral("(function(){window.__tamselPainted=null;requestAnimationFrame(function(){"
                                     "requestAnimationFrame(function(){window.__tamselPainted='%1';});});return true;})()")
                          .arg(token));
    // At most 150 rounds with 20 ms pauses, about 3 seconds plus the time of the scripts. After
    // that the result is still true if the view exists, so a page that runs no frames gets its
    // picture taken as it stands.
    for (int tries = 0; tries < 150; ++tries) {
        if (!self || !self->m_view)
            co_return false;
        if (offscreen && self->m_view->parentWidget() != self->m_offscreen.get())
            co_return self->m_view->isVisible();  // a pane took it meanwhile
        if ((co_await self->evaluate(QStringLiteral("window.__tamselPainted"))).toString() == token) {
            // The frame reaches the view's surface after the page drew it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            co_return self && self->m_view;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return self && self->m_view;
}

// Serves only to tell whether two pictures are alike; a null picture has key 0.
size_t WebEngineBrowserPage::pictureKey(const QImage& picture)
{
    return picture.isNull() ? 0 : qHashBits(picture.constBits(), size_t(picture.sizeInBytes()));
}

QCoro::Task<std::optional<QImage>> WebEngineBrowserPage::snapshot(int width)
{
    QPointer<WebEngineBrowserPage> self(this);
    co_await async::yield();
    if (!self || !self->m_view || self->m_view->size().isEmpty())
        co_return std::nullopt;
    // A view off screen keeps its last picture; it paints the page as it is first.
    const bool offscreen = !self->m_view->isVisible();
    // A shown view paints its next frame before it is grabbed, so that what a
    // script just changed (the agent's cursor hidden) is in the picture.
    if (!(co_await (offscreen ? self->paintOffscreen() : self->awaitPaint(false))))
        co_return std::nullopt;
    if (!self || !self->m_view)
        co_return std::nullopt;
    QImage picture = self->m_view->grab().toImage();
    // The page's frame can reach the view a while after the page drew it. Until
    // then the view shows nothing or the picture it showed before the page went
    // elsewhere; such a picture is taken again, for up to a second.
    const QUrl address = self->url();
    // Up to 20 retries of 50 ms make the one second.
    for (int tries = 0; tries < 20 && !picture.isNull(); ++tries) {
        // Equal pixels are suspect only if the address has changed since the last picture; an
        // unchanged page at the same address passes at once. A nearly solid picture is retried
        // too, but if the page really is blank, the last attempt is used.
        const bool stale = address != self->m_lastPicture.address && pictureKey(picture) == self->m_lastPicture.key;
        if (!stale && !ChatImageStore::isNearlySolid(picture))
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self || !self->m_view)
            co_return std::nullopt;
        picture = self->m_view->grab().toImage();
    }
    // The key is taken before scaling, so that it compares with full-size grabs whatever width was
    // asked for.
    self->m_lastPicture = {address, pictureKey(picture)};
    // If a pane took the view meanwhile, the host no longer holds it and is left as it is.
    if (offscreen && self->m_view->parentWidget() == self->m_offscreen.get())
        self->m_offscreen->hide();
    if (picture.isNull())
        co_return std::nullopt;
    // Only ever shrinks: a picture 1024 by 768 asked for at 512 becomes 512 by 384, while a
    // narrower one keeps its size.
    if (picture.width() > width)
        picture = picture.scaledToWidth(width, Qt::SmoothTransformation);
    co_return picture;
}

// A tab's page on the browser's shared profile, fetched when its engine is made.
extern "C" Q_DECL_EXPORT BrowserPage* tamselMakeBrowserPage()
{
    // The caller owns the page returned here.
    return new WebEngineBrowserPage(&browserprofile::shared);
}

// The view of a page made here; null for any other page.
extern "C" Q_DECL_EXPORT QWidget* tamselBrowserPageView(BrowserPage* page)
{
    auto* engine = qobject_cast<WebEngineBrowserPage*>(page);
    // The view stays with its page, whose destructor deletes it, so the caller may host it but
    // must not delete it.
    return engine ? engine->view() : nullptr;
}
