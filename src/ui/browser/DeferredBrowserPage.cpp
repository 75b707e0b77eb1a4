/*
 * Stands in for an engine page that only load() or viewOf() brings into being. Until then the
 * other calls return empty values or do nothing. Afterwards calls go down to the engine page,
 * while its signals and delegate questions come up under this page's identity, so the owner deals
 * with one page throughout.
 */
#include "ui/browser/DeferredBrowserPage.h"

#include "ui/kit/WebModule.h"

#include <QWidget>

namespace {

using MakePage = BrowserPage* (*)();
using PageView = QWidget* (*)(BrowserPage* page);

}  // namespace

DeferredBrowserPage::DeferredBrowserPage(QObject* parent) : BrowserPage(parent) {}

// The engine page is destroyed only after this body, as a member. Its delegate and connections are
// cut first, so that nothing it does while closing reaches a half-destroyed object.
DeferredBrowserPage::~DeferredBrowserPage()
{
    if (m_engine) {
        m_engine->setDelegate(nullptr);
        m_engine->disconnect(this);
    }
}

// The flag is set before the lookup, so a failure is final: later calls return null without trying
// the module again.
BrowserPage* DeferredBrowserPage::engine()
{
    if (m_tried)
        return m_engine.get();
    m_tried = true;
    auto make = reinterpret_cast<MakePage>(webmodule::entry("tamselMakeBrowserPage"));
    if (!make)
        return nullptr;
    m_engine.reset(make());
    // Set before the page is handed out, so that its first navigation is already put to the owner.
    m_engine->setDelegate(this);
    connect(m_engine.get(), &BrowserPage::navigationStarted, this, &BrowserPage::navigationStarted);
    connect(m_engine.get(), &BrowserPage::navigationCommitted, this, &BrowserPage::navigationCommitted);
    connect(m_engine.get(), &BrowserPage::navigationFinished, this, &BrowserPage::navigationFinished);
    connect(m_engine.get(), &BrowserPage::navigationFailed, this, &BrowserPage::navigationFailed);
    return m_engine.get();
}

QWidget* DeferredBrowserPage::viewOf(BrowserPage& page)
{
    BrowserPage* target = &page;
    if (auto* deferred = qobject_cast<DeferredBrowserPage*>(&page))
        target = deferred->engine();
    if (!target)
        return nullptr;
    // The module must get its own engine page, since it returns no view for the deferred wrapper.
    auto view = reinterpret_cast<PageView>(webmodule::entry("tamselBrowserPageView"));
    return view ? view(target) : nullptr;
}

QUrl DeferredBrowserPage::url() const
{
    return m_engine ? m_engine->url() : QUrl();
}

QString DeferredBrowserPage::title() const
{
    return m_engine ? m_engine->title() : QString();
}

bool DeferredBrowserPage::isLoading() const
{
    return m_engine && m_engine->isLoading();
}

BrowserPage::Navigation DeferredBrowserPage::load(const QUrl& url)
{
    BrowserPage* page = engine();
    // Zero means that no navigation was begun.
    return page ? page->load(url) : 0;
}

void DeferredBrowserPage::stop()
{
    if (m_engine)
        m_engine->stop();
}

void DeferredBrowserPage::goBack()
{
    if (m_engine)
        m_engine->goBack();
}

void DeferredBrowserPage::goForward()
{
    if (m_engine)
        m_engine->goForward();
}

void DeferredBrowserPage::reload()
{
    if (m_engine)
        m_engine->reload();
}

QCoro::Task<QJsonValue> DeferredBrowserPage::evaluate(QString script)
{
    if (!m_engine)
        co_return QJsonValue();
    co_return co_await m_engine->evaluate(std::move(script));
}

QSize DeferredBrowserPage::viewportSize() const
{
    return m_engine ? m_engine->viewportSize() : QSize();
}

QCoro::Task<std::optional<QImage>> DeferredBrowserPage::snapshot(int width)
{
    if (!m_engine)
        co_return std::nullopt;
    co_return co_await m_engine->snapshot(width);
}

// Passes this page on in place of the engine page, which the owner does not know. Without a
// delegate every navigation is allowed.
bool DeferredBrowserPage::allowNavigation(BrowserPage&, const BrowserNavigationAction& action)
{
    BrowserPage::Delegate* asked = delegate();
    return !asked || asked->allowNavigation(*this, action);
}

void DeferredBrowserPage::newWindowRequested(BrowserPage&, const QUrl& url, bool linkActivated)
{
    if (BrowserPage::Delegate* asked = delegate())
        asked->newWindowRequested(*this, url, linkActivated);
}
