// Page reading of Browser: the visible text of the selected tab's page.
#include "web/Browser.h"

#include "web/BrowserAddress.h"
#include "web/BrowserScripts.h"

#include <QJsonObject>

namespace {

// An empty object passes; read() then refuses it because its address is missing.
bool allStrings(const QJsonObject& object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return false;
    }
    return true;
}

}  // namespace

// Notes the page and its address before suspending and accepts the script's answer only if both
// still hold afterwards.
QCoro::Task<QString> Browser::read(std::optional<QUrl> expectedURL, CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    const Tab* tab = selected();
    if (!tab || tab->page->url().isEmpty() || tab->page->isLoading())
        throw BrowserError(BrowserError::Kind::navigation);
    const std::shared_ptr<BrowserPage> page = tab->page;
    const QUrl address = page->url();
    if (expectedURL && *expectedURL != address)
        throw BrowserError(BrowserError::Kind::pageChanged);

    QString source;
    // Demo pages are tested first because they are local files too, and they are named by a label
    // instead of their path. Another local file is read only when the caller gave its exact
    // address as expectedURL.
    if (browseraddress::isDemoFixture(address))
        source = QStringLiteral("本地演示报价");
    else if (browseraddress::isWebURL(address) || (address.isLocalFile() && expectedURL == address))
        source = address.toString(QUrl::FullyEncoded);
    else
        throw BrowserError(BrowserError::Kind::address);

    // Comes after the refusals above, so a read refused there leaves the pane as it was.
    revealForTask();
    const QJsonValue answer =
        browserscripts::unwrap(co_await page->evaluate(browserscripts::invocation(browserscripts::readingBody(), {}, false)));
    cancellation.throwIfCancelled();

    const Tab* now = selected();
    const QJsonObject reading = answer.toObject();
    // The address reported by the script must match as well, which ties the text to the document
    // it was taken from. The null test has to stay first, since now is dereferenced next.
    const bool same = now && now->page == page && page->url() == address && !page->isLoading() && answer.isObject() &&
                      allStrings(reading) && QUrl(reading.value(u"address").toString()) == address;
    if (!same)
        throw BrowserError(BrowserError::Kind::pageChanged);
    const QString body = reading.value(u"body").toString();
    if (body.isEmpty())
        throw BrowserError(BrowserError::Kind::empty);
    co_return QStringLiteral("来源：") + source + QStringLiteral("\n标题：") + reading.value(u"title").toString() +
        QStringLiteral("\n\n") + body;
}
