// Page controls of Browser: the listing, the checked click or fill, and the in-page cursor.
#include "web/Browser.h"

#include "web/BrowserScripts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace {

QString absolute(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace

// Checks the page, runs the listing script in it, then checks again, because the selected tab or
// its address may change while the coroutine is suspended. A listing that fails either check is
// dropped as pageChanged.
QCoro::Task<QList<Browser::PageControl>> Browser::pageControls(QUrl at, CancellationToken cancellation, bool showPane)
{
    cancellation.throwIfCancelled();
    const Tab* tab = selected();
    if (!tab || currentURL() != at || tab->page->isLoading())
        throw BrowserError(BrowserError::Kind::pageChanged);
    // This copy of the shared pointer keeps the page alive across the co_await; tab is not used
    // after it, since tabs may be added or closed meanwhile.
    const std::shared_ptr<BrowserPage> page = tab->page;
    if (showPane)
        revealForTask();
    const QString snapshot = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QJsonValue answer = browserscripts::unwrap(co_await page->evaluate(browserscripts::invocation(
        browserscripts::listingBody(), {{QStringLiteral("expected"), absolute(at)}, {QStringLiteral("snapshot"), snapshot}},
        true)));

    const Tab* now = selected();
    // A page that went away during the evaluation answers null, which is no array and so ends here
    // too.
    if (!now || now->page != page || currentURL() != at || !answer.isArray())
        throw BrowserError(BrowserError::Kind::pageChanged);
    QList<PageControl> controls;
    for (const QJsonValue& value : answer.toArray()) {
        const QJsonObject record = value.toObject();
        if (!value.isObject())
            throw BrowserError(BrowserError::Kind::pageChanged);
        // One value that is no string refuses the whole listing, while a record lacking id, label
        // or kind is only left out. A missing href becomes an empty string.
        for (auto it = record.begin(); it != record.end(); ++it) {
            if (!it.value().isString())
                throw BrowserError(BrowserError::Kind::pageChanged);
        }
        if (!record.contains(u"id") || !record.contains(u"label") || !record.contains(u"kind"))
            continue;
        controls.append({record.value(u"id").toString(), record.value(u"label").toString(),
                         record.value(u"kind").toString(), record.value(u"href").toString()});
    }
    co_return controls;
}

// Click and fill share one script run: a text, even an empty one, means fill, and no text means
// click. Afterwards the same page must still be selected, but its address is not compared again,
// as a click may have moved it on.
QCoro::Task<QString> Browser::interactWithControl(QString id, std::optional<QString> text, QUrl expected, bool preview,
                                                  std::function<void(QPointF)> onCursor,
                                                  CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    const Tab* tab = selected();
    if (!tab || currentURL() != expected || tab->page->isLoading())
        throw BrowserError(BrowserError::Kind::pageChanged);
    const std::shared_ptr<BrowserPage> page = tab->page;
    const QJsonValue answer = browserscripts::unwrap(co_await page->evaluate(browserscripts::invocation(
        browserscripts::actionBody(),
        {{QStringLiteral("id"), id},
         {QStringLiteral("expected"), absolute(expected)},
         {QStringLiteral("filling"), text.has_value()},
         {QStringLiteral("value"), text.value_or(QString())},
         {QStringLiteral("preview"), preview}},
        true)));

    const Tab* now = selected();
    const QJsonObject result = answer.toObject();
    // An answer that is no object was turned into an empty one, so it has no target and is refused
    // here as well.
    if (!now || now->page != page || !result.value(u"target").isString())
        throw WorkspaceError(controlChanged);
    const QJsonValue nx = result.value(u"nx");
    const QJsonValue ny = result.value(u"ny");
    // Positions are held to 0.02 to 0.98, so 1.3 becomes 0.98. The callback runs before the length
    // check below, hence also for a text typed only in part.
    if (nx.isDouble() && ny.isDouble() && onCursor)
        onCursor(QPointF(std::clamp(nx.toDouble(), 0.02, 0.98), std::clamp(ny.toDouble(), 0.02, 0.98)));
    const QString target = result.value(u"target").toString();
    // A text the field cut short at its maxlength is told as typed in part.
    const int rest = result.value(u"rest").toInt();
    // With typed 10 and rest 5, the message names both numbers. Those 10 characters are already in
    // the field when this throws, so the error does not mean that nothing happened. A missing rest
    // reads as 0 and passes.
    if (!preview && text && rest > 0) {
        const QString what = target.section(u'\n', 0, 0);
        throw WorkspaceError(QStringLiteral("已在") + what + QStringLiteral("输入 ") + QString::number(result.value(u"typed").toInt()) +
                             QStringLiteral(" 个字符，但其余 ") + QString::number(rest) + QStringLiteral(" 个字符没有输入：") + what +
                             QStringLiteral("已达到长度上限。可以重新读取网页确认结果。"));
    }
    co_return target;
}

QCoro::Task<std::optional<QJsonObject>> Browser::cursorFeedback(std::shared_ptr<BrowserPage> page, QString phase)
{
    if (!page)
        co_return std::nullopt;
    // A script error or any other std::exception ends as no report, so failed feedback does not
    // fail the caller.
    try {
        const QJsonValue answer = browserscripts::unwrap(co_await page->evaluate(browserscripts::invocation(
            browserscripts::feedbackBody, {{QStringLiteral("phase"), phase}}, true)));
        if (answer.isObject())
            co_return answer.toObject();
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}
