/*
 * Manages a set of browser pages as tabs with one selected, and publishes the selected page's
 * address, loading state and issue through changed. Page signals come in through started,
 * committed, finished and failed, while allowNavigation decides as the pages' delegate where they
 * may go. At most one navigation is awaited at a time, the one begun by open; every way it can end
 * goes through resolveNavigation. Separately, each tab can have a time limit for its request, and
 * a small task state decides whether a pane opened for a task is closed again at its end.
 */
#include "web/Browser.h"

#include "base/MainThread.h"
#include "web/BrowserAddress.h"

#include <QPointer>

namespace {

std::exception_ptr browserError(BrowserError::Kind kind)
{
    return std::make_exception_ptr(BrowserError(kind));
}

}  // namespace

Browser::Browser(PageFactory makePage, QObject* parent) : QObject(parent), m_makePage(std::move(makePage))
{
    addTab();
}

// The timers are cancelled and a waiting open is failed, so no coroutine stays suspended for good.
// Pages are shared and may outlive the browser, so each must forget it as delegate.
Browser::~Browser()
{
    if (m_timeout)
        Clock::current().cancel(*m_timeout);
    for (const RequestLimit& limit : m_requestLimits)
        Clock::current().cancel(limit.timer);
    if (m_navigation)
        m_navigation->wait.fail(browserError(BrowserError::Kind::pageChanged));
    for (Tab& tab : m_tabs)
        tab.page->setDelegate(nullptr);
}

void Browser::setDocked(bool docked)
{
    if (m_docked == docked)
        return;
    m_docked = docked;
    emit dockedChanged(docked);
    publish();
}

// The result points into m_tabs, as do those of tabOf and tabWithID. Adding or closing a tab can
// invalidate it, so look it up again after such a step.
const Browser::Tab* Browser::selected() const
{
    if (!m_selectedID)
        return nullptr;
    for (const Tab& tab : m_tabs) {
        if (tab.id == *m_selectedID)
            return &tab;
    }
    return nullptr;
}

Browser::Tab* Browser::tabOf(const BrowserPage* page)
{
    for (Tab& tab : m_tabs) {
        if (tab.page.get() == page)
            return &tab;
    }
    return nullptr;
}

Browser::Tab* Browser::tabWithID(const QUuid& id)
{
    for (Tab& tab : m_tabs) {
        if (tab.id == id)
            return &tab;
    }
    return nullptr;
}

bool Browser::isSelected(const BrowserPage* page) const
{
    const Tab* tab = selected();
    return tab && tab->page.get() == page;
}

std::optional<QUrl> Browser::currentURL() const
{
    const Tab* tab = selected();
    if (!tab)
        return std::nullopt;
    const QUrl address = tab->page->url();
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

// Gives only web addresses and the demo fixture. Other local files and blank pages yield nothing,
// so openExternally ignores them.
std::optional<QUrl> Browser::externalPageURL() const
{
    const std::optional<QUrl> current = currentURL();
    if (!current)
        return std::nullopt;
    if (browseraddress::isWebURL(*current) || browseraddress::isDemoFixture(*current))
        return current;
    return std::nullopt;
}

void Browser::publish()
{
    emit changed();
}

void Browser::setIssue(const QString& issue)
{
    if (m_issue == issue)
        return;
    m_issue = issue;
    publish();
}

// Copies the selected page's state into the published fields. A local file shows a fixed text
// instead of its path. It publishes even if nothing changed.
void Browser::refreshAddress()
{
    const std::optional<QUrl> address = currentURL();
    m_url = address;
    if (!address)
        m_addressText.clear();
    else if (address->isLocalFile())
        m_addressText = localAddressText;
    else
        m_addressText = address->toString(QUrl::FullyEncoded);
    const Tab* tab = selected();
    m_loading = tab && tab->page->isLoading();
    publish();
}

void Browser::addTab()
{
    // The new tab will take over the selection, so a navigation awaited in the old one ends first.
    cancelNavigation(std::nullopt, browserError(BrowserError::Kind::pageChanged));
    // Pages go when their last user lets go; none of their own signals is on the stack then.
    std::shared_ptr<BrowserPage> page(m_makePage().release(), [](BrowserPage* p) {
        p->setDelegate(nullptr);
        p->disconnect();
        delete p;
    });
    page->setDelegate(this);
    // The handlers capture the bare pointer. A shared one, held by the page's own connections,
    // would keep the page alive forever.
    BrowserPage* raw = page.get();
    connect(raw, &BrowserPage::navigationStarted, this, [this, raw](BrowserPage::Navigation) { started(raw); });
    connect(raw, &BrowserPage::navigationCommitted, this,
            [this, raw](BrowserPage::Navigation navigation) { committed(raw, navigation); });
    connect(raw, &BrowserPage::navigationFinished, this,
            [this, raw](BrowserPage::Navigation navigation) { finished(raw, navigation); });
    connect(raw, &BrowserPage::navigationFailed, this,
            [this, raw](BrowserPage::Navigation navigation, bool cancelled) { failed(raw, navigation, cancelled); });
    Tab tab{QUuid::createUuid(), newTabTitle, std::move(page)};
    const QUuid id = tab.id;
    m_tabs.push_back(std::move(tab));
    select(id);
    publish();
}

void Browser::select(const QUuid& id)
{
    if (!tabWithID(id) || m_selectedID == id)
        return;
    cancelNavigation(std::nullopt, browserError(BrowserError::Kind::pageChanged));
    m_selectedID = id;
    m_issue.clear();
    refreshAddress();
}

void Browser::closeTab(const QUuid& id)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < qsizetype(m_tabs.size()); ++i) {
        if (m_tabs[size_t(i)].id == id)
            index = i;
    }
    if (index < 0)
        return;
    const bool wasSelected = m_selectedID == id;
    // This has to precede the erase, since cancelNavigation finds the page to stop through its
    // tab. A tab that is not selected has no awaited navigation.
    if (wasSelected)
        cancelNavigation(std::nullopt, browserError(BrowserError::Kind::pageChanged));
    endRequestLimit(id);
    m_tabs[size_t(index)].page->stop();
    m_tabs.erase(m_tabs.begin() + index);
    // There is always a tab: closing the last one puts a fresh one in its place, and addTab then
    // does the publishing.
    if (m_tabs.empty()) {
        m_selectedID.reset();
        addTab();
        return;
    }
    if (wasSelected) {
        m_selectedID.reset();
        // The tab that moves into the gap is selected, or the new last one. Of three tabs, closing
        // index 1 selects the former third; closing index 2 selects index 1.
        select(m_tabs[size_t(std::min<qsizetype>(index, qsizetype(m_tabs.size()) - 1))].id);
    }
    publish();
}

void Browser::navigate(const QString& text)
{
    const std::optional<QUrl> address = browseraddress::typed(text);
    // Text that gives no address only sets the issue; a load in progress goes on.
    if (!address) {
        setIssue(BrowserError::message(BrowserError::Kind::address));
        return;
    }
    cancelNavigation(std::nullopt, browserError(BrowserError::Kind::pageChanged));
    setIssue(QString());
    if (const Tab* tab = selected())
        limitRequest(tab->id, tab->page->load(*address), typedRequestLimitMs);
}

// Like forward and reload, this ends an awaited navigation first, because the page is about to
// leave what open asked for. None of the three sets a request limit.
void Browser::back()
{
    cancelNavigation(std::nullopt, browserError(BrowserError::Kind::pageChanged));
    if (const Tab* tab = selected())
        tab->page->goBack();
}

void Browser::forward()
{
    cancelNavigation(std::nullopt, browserError(BrowserError::Kind::pageChanged));
    if (const Tab* tab = selected())
        tab->page->goForward();
}

void Browser::reload()
{
    cancelNavigation(std::nullopt, browserError(BrowserError::Kind::pageChanged));
    if (const Tab* tab = selected())
        tab->page->reload();
}

void Browser::show()
{
    // During a task, showing or hiding by hand passes control to the user: revealForTask no longer
    // opens the pane and endTask no longer closes it.
    if (m_taskPanel)
        m_taskPanel = TaskPanel::controlledByUser;
    setDocked(true);
}

void Browser::hide()
{
    if (m_taskPanel)
        m_taskPanel = TaskPanel::controlledByUser;
    setDocked(false);
}

void Browser::beginTask()
{
    m_taskPanel = TaskPanel::eligible;
}

void Browser::endTask()
{
    const bool opened = m_taskPanel == TaskPanel::openedAutomatically;
    m_taskPanel.reset();
    if (opened)
        setDocked(false);
}

void Browser::revealForTask()
{
    // A pane that is already docked stays eligible rather than openedAutomatically, so endTask
    // leaves it open.
    if (m_taskPanel != TaskPanel::eligible || m_docked)
        return;
    m_taskPanel = TaskPanel::openedAutomatically;
    setDocked(true);
}

void Browser::openExternally()
{
    const std::optional<QUrl> address = externalPageURL();
    if (!address || !m_opener || !m_selectedID)
        return;
    const QUuid tab = *m_selectedID;
    QPointer<Browser> self(this);
    m_opener(*address, [self, tab, address](const QString& message) {
        // The answer can come late. It is shown only if the same tab is still selected at the same
        // address; otherwise it would be reported against another page.
        if (self && self->m_selectedID == tab && self->currentURL() == address)
            self->setIssue(message);
    });
}

// Loads url in the selected tab and returns when the page has finished on the requested origin, or
// for a local file on exactly that URL. Any other end throws: a BrowserError for refusal, timeout,
// failure or a changed page, Cancelled for a cancellation. A local file needs approvedPreview.
QCoro::Task<> Browser::open(QUrl url, bool approvedPreview, CancellationToken cancellation, bool showPane)
{
    if (!browseraddress::isWebURL(url) && !(approvedPreview && url.isLocalFile()))
        throw BrowserError(BrowserError::Kind::address);
    cancellation.throwIfCancelled();
    if (!selected())
        throw BrowserError(BrowserError::Kind::navigation);
    const QUuid tabID = selected()->id;
    cancelNavigation(std::nullopt, browserError(BrowserError::Kind::pageChanged));
    if (showPane)
        revealForTask();
    setIssue(QString());
    // The token names this one wait, so a cancellation or timeout arriving late cannot end a newer
    // navigation.
    const QUuid token = QUuid::createUuid();
    QPointer<Browser> self(this);
    const CancellationToken::Registration onCancel = cancellation.onCancel([self, token] {
        // Cancellation may be called from another thread, while the browser's state belongs to the
        // main one.
        postToMainThread([self, token] {
            if (self)
                self->cancelNavigation(token, std::make_exception_ptr(Cancelled()));
        });
    });
    // Nothing is loading yet at this point, so a token cancelled during the steps above ends here
    // without a request being sent.
    cancellation.throwIfCancelled();
    // Observers of the steps above may have changed the tabs.
    const Tab* tab = tabWithID(tabID);
    if (!tab || m_selectedID != tabID)
        throw BrowserError(BrowserError::Kind::pageChanged);
    const BrowserPage::Navigation navigation = tab->page->load(url);
    if (navigation == 0)
        throw BrowserError(BrowserError::Kind::navigation);
    limitRequest(tabID, navigation, requestLimitMs);
    m_navigation = PendingNavigation{token, tabID, url, navigation, OneShotWait<bool>()};
    // The wait is copied because m_navigation is emptied before the wait ends. After the
    // suspension only locals are used, so the browser may be gone by then.
    const OneShotWait<bool> wait = m_navigation->wait;
    m_timeout = Clock::current().scheduleContinuous(waitLimitMs, [self, token] {
        if (!self)
            return;
        // This timer has fired, so its id is dropped first and resolveNavigation does not try to
        // cancel it.
        self->m_timeout.reset();
        self->cancelNavigation(token, browserError(BrowserError::Kind::timeout));
    });
    co_await wait.wait();
    // A cancellation that arrives together with success still counts as cancelled.
    cancellation.throwIfCancelled();
}

// Without a token it ends whatever is awaited; with one, only that navigation.
void Browser::cancelNavigation(const std::optional<QUuid>& token, std::exception_ptr reason)
{
    if (!m_navigation || (token && *token != m_navigation->token))
        return;
    const QUuid tabID = m_navigation->tabID;
    // The wait is settled before the page is stopped, so a failure reported by the stop finds
    // nothing pending and cannot replace the reason given here.
    resolveNavigation(std::move(reason));
    if (const Tab* tab = tabWithID(tabID))
        tab->page->stop();
    refreshAddress();
}

void Browser::resolveNavigation(std::exception_ptr error)
{
    if (!m_navigation)
        return;
    OneShotWait<bool> wait = m_navigation->wait;
    // State and timer are cleared before the waiter hears of it, so code that then runs finds no
    // navigation pending and can begin another.
    m_navigation.reset();
    if (m_timeout) {
        Clock::current().cancel(*m_timeout);
        m_timeout.reset();
    }
    if (error)
        wait.fail(std::move(error));
    else
        wait.complete(true);
}

void Browser::started(BrowserPage* page)
{
    if (!isSelected(page))
        return;
    m_issue.clear();
    m_loading = true;
    publish();
}

void Browser::committed(BrowserPage* page, BrowserPage::Navigation navigation)
{
    // Once the page commits, the request limit is over. The longer course of the load is bounded
    // only by the timer of open, if it was started there.
    if (const Tab* tab = tabOf(page))
        endRequestLimit(tab->id, navigation);
    if (isSelected(page))
        refreshAddress();
}

void Browser::limitRequest(const QUuid& tabID, BrowserPage::Navigation navigation, qint64 limitMs)
{
    // Each tab has at most one limit. The old one goes even if the new load returned 0 and gets
    // none.
    endRequestLimit(tabID);
    if (navigation == 0)
        return;
    QPointer<Browser> self(this);
    const Clock::TimerId timer = Clock::current().scheduleContinuous(limitMs, [self, tabID, navigation] {
        if (self)
            self->requestTimedOut(tabID, navigation);
    });
    m_requestLimits.push_back(RequestLimit{tabID, navigation, timer});
}

// Without a navigation it matches whichever limit the tab has; with one, a late signal of an
// earlier load leaves the current limit alone.
void Browser::endRequestLimit(const QUuid& tabID, std::optional<BrowserPage::Navigation> navigation)
{
    for (auto it = m_requestLimits.begin(); it != m_requestLimits.end(); ++it) {
        if (it->tabID != tabID || (navigation && it->navigation != *navigation))
            continue;
        Clock::current().cancel(it->timer);
        m_requestLimits.erase(it);
        return;
    }
}

void Browser::requestTimedOut(const QUuid& tabID, BrowserPage::Navigation navigation)
{
    std::erase_if(m_requestLimits, [&](const RequestLimit& limit) { return limit.tabID == tabID && limit.navigation == navigation; });
    const Tab* tab = tabWithID(tabID);
    if (!tab || !tab->page->isLoading())
        return;
    // The load failed: the page is stopped as a failed load would end.
    if (m_navigation && m_navigation->tabID == tabID && m_navigation->navigation == navigation)
        resolveNavigation(browserError(BrowserError::Kind::navigation));
    // Observers of setIssue may close the tab; this reference keeps the page alive until it has
    // been stopped.
    const std::shared_ptr<BrowserPage> page = tab->page;
    if (isSelected(page.get()))
        setIssue(BrowserError::message(BrowserError::Kind::navigation));
    page->stop();
    refreshAddress();
}

void Browser::finished(BrowserPage* page, BrowserPage::Navigation navigation)
{
    if (Tab* tab = tabOf(page)) {
        endRequestLimit(tab->id, navigation);
        const QString title = page->title();
        const QString host = page->url().host();
        // The page's title is preferred, then its host, then the default title, so a tab never has
        // an empty name because the page lacks one.
        tab->title = !title.isEmpty() ? title : !host.isEmpty() ? host : newTabTitle;
        publish();
    }
    if (isSelected(page))
        refreshAddress();
    if (!m_navigation || navigation == 0 || m_navigation->navigation != navigation)
        return;
    const Tab* pendingTab = tabWithID(m_navigation->tabID);
    if (!pendingTab || pendingTab->page.get() != page)
        return;
    const QUrl finalURL = page->url();
    const QUrl& request = m_navigation->requestURL;
    // For web pages only the origin counts, so a redirect from /a to /b on one site succeeds and
    // one to another site ends as pageChanged.
    const bool same = !finalURL.isEmpty() && (request.isLocalFile()
                                                  ? finalURL == request
                                                  : browseraddress::origin(finalURL) == browseraddress::origin(request));
    const bool ok = same && m_selectedID == m_navigation->tabID;
    resolveNavigation(ok ? nullptr : browserError(BrowserError::Kind::pageChanged));
}

void Browser::failed(BrowserPage* page, BrowserPage::Navigation navigation, bool cancelled)
{
    if (const Tab* tab = tabOf(page))
        endRequestLimit(tab->id, navigation);
    if (isSelected(page)) {
        refreshAddress();
        // A cancelled load is no issue for the user, but an awaited one still fails its wait
        // below.
        if (!cancelled)
            setIssue(BrowserError::message(BrowserError::Kind::navigation));
    }
    if (!m_navigation || navigation == 0 || m_navigation->navigation != navigation)
        return;
    const Tab* pendingTab = tabWithID(m_navigation->tabID);
    if (pendingTab && pendingTab->page.get() == page)
        resolveNavigation(browserError(BrowserError::Kind::navigation));
}

bool Browser::allowNavigation(BrowserPage& page, const BrowserNavigationAction& action)
{
    if (action.url.isEmpty())
        return false;
    if (m_navigation) {
        const Tab* pendingTab = tabWithID(m_navigation->tabID);
        if (pendingTab && pendingTab->page.get() == &page) {
            const QUrl& request = m_navigation->requestURL;
            const bool sameTarget =
                request.isLocalFile() ? action.url == request
                                      : browseraddress::isWebURL(action.url) &&
                                            browseraddress::origin(action.url) == browseraddress::origin(request);
            // While open waits, its page may only make plain GET requests to the target that are
            // neither link clicks nor forms. Anything else is refused and ends the wait with an
            // address error.
            if (sameTarget && action.method == u"GET" && action.kind == BrowserNavigationAction::Kind::other)
                return true;
            resolveNavigation(browserError(BrowserError::Kind::address));
            return false;
        }
    }
    return browseraddress::isDemoFixture(action.url) || browseraddress::isWebURL(action.url) ||
           action.url.toString() == u"about:blank";
}

void Browser::newWindowRequested(BrowserPage&, const QUrl& url, bool linkActivated)
{
    // Only a clicked link to a web address opens a tab, and not during an awaited navigation,
    // which addTab would cancel. addTab also selects the new tab, so the load below goes there.
    if (m_navigation || !linkActivated || !browseraddress::isWebURL(url))
        return;
    addTab();
    if (const Tab* tab = selected())
        tab->page->load(url);
}
