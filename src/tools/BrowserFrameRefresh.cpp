/*
 * Takes a picture of the selected browser tab for the run's current step and hands it to the sink.
 * Step, tab and address are noted first and compared again after the awaits, since each may change
 * while the coroutine is suspended.
 */
#include "tools/BrowserFrameRefresh.h"

#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "web/Browser.h"

#include <QPointer>
#include <algorithm>

BrowserFrameRefresh::BrowserFrameRefresh(Workspace& workspace, Browser& browser, Sink sink)
    : m_workspace(workspace), m_browser(browser), m_sink(std::move(sink))
{
}

QCoro::Task<> BrowserFrameRefresh::refresh(RunContext context, CancellationToken cancellation)
{
    if (!m_sink || cancellation.isCancelled())
        co_return;
    const std::optional<ChatOperation> operation = m_workspace.sessions().of(context).runOperation();
    if (!operation || !operation->visualSnapshot() ||
        operation->visualSnapshot()->source != OperationVisualSnapshot::Source::browser)
        co_return;
    const Browser::Tab* tab = m_browser.selected();
    if (!tab)
        co_return;
    // The shared pointer keeps the page alive across the awaits, even if its tab closes.
    const std::shared_ptr<BrowserPage> page = tab->page;
    const QUrl address = page->url();
    if (address.isEmpty())
        co_return;
    const QSize size = page->viewportSize();
    const int width = std::clamp(size.width(), 1, maxWidth);
    if (size.isEmpty())
        co_return;

    // Turns null if the browser is destroyed during an await, which the plain reference could not
    // show.
    QPointer<Browser> browser(&m_browser);
    if (operation->detail == u"read_page" || operation->detail == u"open_page")
        (void)co_await Browser::cursorFeedback(page, QStringLiteral("hover"));
    // Suspend comes before the picture and resume right after it, ahead of the early returns, so a
    // failed picture does not leave the cursor suspended.
    const std::optional<QJsonObject> cursor = co_await Browser::cursorFeedback(page, QStringLiteral("suspend"));
    const std::optional<QImage> picture = co_await page->snapshot(width);
    (void)co_await Browser::cursorFeedback(page, QStringLiteral("resume"));
    if (!picture || !browser)
        co_return;

    const std::optional<ChatOperation> now = m_workspace.sessions().of(context).runOperation();
    const Browser::Tab* shown = browser->selected();
    if (!now || now->id != operation->id || !shown || shown->page != page || page->url() != address)
        co_return;
    m_sink({page->title(), address.toString(QUrl::FullyEncoded), std::nullopt, *picture, cursor, std::move(context)});
}
