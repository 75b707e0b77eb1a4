/*
 * Stands between the page operations and the extension, and makes the user approve pages, frames
 * and responses that lie on a local network. In the scoped mode, send first asks for the tab's
 * status, judges what it finds, and then runs the operation bound to that tab, address and frame
 * list. Where the operation landed is judged again before its result is returned. Approved origins
 * are kept in the turn's grants, while a set local to each attempt records what has already been
 * judged.
 */
#include "tools/ChromeTabCheck.h"

#include "base/Errors.h"
#include "tools/ToolCall.h"
#include "tools/ToolHost.h"
#include "web/ChromeAddress.h"

#include <QUrl>

#include <algorithm>

namespace {

// Membership here is also the test for being judged at all: send passes an operation without an
// entry straight to the plugin. A preview and its operation carry the same title, so their cards
// read alike.
const QHash<QString, QString>& pageActions()
{
    static const QHash<QString, QString> actions{
        {QStringLiteral("read"), QStringLiteral("读取当前 Chrome 网页")},
        {QStringLiteral("inspect"), QStringLiteral("检查 Chrome 页面元素")},
        {QStringLiteral("screenshot"), QStringLiteral("截取当前 Chrome 网页画面")},
        {QStringLiteral("previewClick"), QStringLiteral("点击 Chrome 页面元素")},
        {QStringLiteral("click"), QStringLiteral("点击 Chrome 页面元素")},
        {QStringLiteral("fill"), QStringLiteral("在 Chrome 输入文字")},
        {QStringLiteral("previewKey"), QStringLiteral("在 Chrome 按下按键")},
        {QStringLiteral("pressKey"), QStringLiteral("在 Chrome 按下按键")},
        {QStringLiteral("scroll"), QStringLiteral("滚动 Chrome 页面")},
        {QStringLiteral("previewSelect"), QStringLiteral("选择 Chrome 下拉选项")},
        {QStringLiteral("select"), QStringLiteral("选择 Chrome 下拉选项")},
        {QStringLiteral("diagnose"), QStringLiteral("诊断 Chrome 页面控制台与网络")},
        {QStringLiteral("wait"), QStringLiteral("等待 Chrome 页面")},
    };
    return actions;
}

// An origin holds no space, so these keys can share a set with bare origins without clashing.
QString reachedKey(const ChromeTabPlugin::Reached& response)
{
    return ChromeTabCheck::origin(response.url) + u' ' + response.ip;
}

// The responses of after at a network address before did not hold for their origin.
QList<ChromeTabPlugin::Reached> newlyReached(const QList<ChromeTabPlugin::Reached>& after,
                                             const QList<ChromeTabPlugin::Reached>& before)
{
    // Compared by origin and network address together, so a known origin answering from a new
    // address counts as fresh.
    QSet<QString> known;
    for (const ChromeTabPlugin::Reached& response : before)
        known.insert(reachedKey(response));
    QList<ChromeTabPlugin::Reached> fresh;
    for (const ChromeTabPlugin::Reached& response : after)
        if (!known.contains(reachedKey(response)))
            fresh.append(response);
    return fresh;
}

// Notes origin judged, with every network address of reached it was judged with.
void markJudged(QSet<QString>& judged, const QString& origin, const QList<ChromeTabPlugin::Reached>& reached)
{
    // Two kinds of entry go in: the bare origin, which spares a frame a second judgement, and
    // origin plus address, which spares a response one.
    judged.insert(origin);
    for (const ChromeTabPlugin::Reached& response : reached)
        if (ChromeTabCheck::origin(response.url) == origin)
            judged.insert(reachedKey(response));
}

}  // namespace

bool ChromeTabCheck::onPage(const QString& op)
{
    return pageActions().contains(op);
}

QString ChromeTabCheck::action(const QString& op)
{
    return pageActions().value(op, QStringLiteral("操作 Chrome 网页"));
}

QString ChromeTabCheck::origin(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':' +
           QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

ChromeTabCheck::ChromeTabCheck(const ChromeTabPlugin& plugin, std::function<FetchNetwork&()> network,
                               std::function<QStringList()> proxies)
    : m_plugin(plugin), m_network(std::move(network)), m_proxies(std::move(proxies))
{
    // Without a source of its own, it uses the desktop's proxies, looked up at each judgement.
    if (!m_proxies)
        m_proxies = [] { return chromeaddress::desktopProxies(); };
}

QCoro::Task<> ChromeTabCheck::judge(ToolCall& call, QString action, QString target, QString address,
                                    QList<ChromeTabPlugin::Reached> reached) const
{
    if (call.mode() != Access::scoped)
        co_return;
    // The grant is by origin alone, so an origin approved earlier in the turn is not asked about
    // again, even at another network address.
    if (allowed(call, address))
        co_return;
    // Only addresses that served this very origin count; those of other hosts in the list say
    // nothing about it.
    QStringList ips;
    const QString key = origin(address);
    for (const ChromeTabPlugin::Reached& response : reached)
        if (origin(response.url) == key)
            ips.append(response.ip);
    // Returns without a card only when the address itself is not local and no network address it
    // was reached at is. With none recorded, the address alone decides.
    if (!co_await chromeaddress::local(address, m_network()) &&
        (ips.isEmpty() || !co_await chromeaddress::reachedLocal(ips, m_network(), m_proxies())))
        co_return;
    co_await call.host.approve(call.context, std::move(action), std::move(target), QStringLiteral("globe"));
    // Reached only when approve returns, so a declined card, which throws, leaves no grant.
    allow(call, address);
}

QCoro::Task<> ChromeTabCheck::judgeLanding(ToolCall& call, QString action, ChromeTabPlugin::Reply reply) const
{
    if (!reply.url.isEmpty())
        co_await judge(call, std::move(action), reply.url, reply.url, reply.reached);
}

bool ChromeTabCheck::allowed(const ToolCall& call, const QString& address)
{
    const QString key = origin(address);
    return !key.isEmpty() && call.turn.grants.localOrigins.contains(key);
}

void ChromeTabCheck::allow(ToolCall& call, const QString& address)
{
    const QString key = origin(address);
    if (!key.isEmpty())
        call.turn.grants.localOrigins.insert(key);
}

// The set is the caller's and is filled across suspensions, so it must outlive the await. Returns
// the http and https frames in their given order.
QCoro::Task<QStringList> ChromeTabCheck::judgeFrames(ToolCall& call, QString action, QString page, QStringList frames,
                                                      QList<ChromeTabPlugin::Reached> reached, QSet<QString>& judged) const
{
    QStringList seen;
    for (const QString& frame : frames) {
        const QString key = origin(frame);
        const QString scheme = QUrl(frame).scheme().toLower();
        if (key.isEmpty() || (scheme != u"http" && scheme != u"https"))
            continue;
        // Listed before the check for judged ones, because send passes this list on as
        // expectFrames and a frame already judged still belongs in it.
        seen.append(frame);
        if (judged.contains(key))
            continue;
        co_await judge(call, action, frame + QStringLiteral("\n（页面 ") + page + QStringLiteral(" 中的框架）"), frame,
                       reached);
        markJudged(judged, key, reached);
    }
    // A response met on the way (a redirect, a frame gone again) or at another network address is judged by
    // where the browser reached it.
    for (const ChromeTabPlugin::Reached& response : reached) {
        if (origin(response.url).isEmpty() || judged.contains(reachedKey(response)))
            continue;
        co_await judge(call, action, response.url + QStringLiteral("\n（页面 ") + page + QStringLiteral(" 中打开过）"),
                       response.url, {response});
        // Marked with this one response, so the same origin at a further address in the list is
        // still judged.
        markJudged(judged, origin(response.url), {response});
    }
    co_return seen;
}

QCoro::Task<QString> ChromeTabCheck::send(ToolCall& call, QString op, ChromeTabPlugin::Arguments arguments) const
{
    const CancellationToken token = call.context.cancellation;
    if (call.mode() != Access::scoped || !onPage(op))
        co_return co_await m_plugin.request(std::move(op), std::move(arguments), token);
    const QString card = action(op);
    // A tab that keeps moving between the look and the operation gets a few looks.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ChromeTabPlugin::Reply look = co_await m_plugin.placedRequest(
            QStringLiteral("status"), {{QStringLiteral("conversation"), arguments.value(QStringLiteral("conversation"))}},
            token);
        const QString& status = look.result;
        const qsizetype space = status.indexOf(u' ');
        const QString tab = space < 0 ? status : status.left(space);
        const QString address = space < 0 ? QString() : status.mid(space + 1);
        co_await judge(call, card, address, address, look.reached);
        QSet<QString> judged;
        markJudged(judged, origin(address), look.reached);
        const QStringList frames = co_await judgeFrames(call, card, address, look.frames, look.reached, judged);
        call.check(ToolGate::chrome);
        // A copy, since another attempt needs the arguments without this look's expectations.
        ChromeTabPlugin::Arguments expecting = arguments;
        expecting.insert(QStringLiteral("expectTab"), tab);
        expecting.insert(QStringLiteral("expectUrl"), address);
        expecting.insert(QStringLiteral("expectFrames"), frames.join(u'\n'));
        ChromeTabPlugin::Reply reply;
        try {
            reply = co_await m_plugin.placedRequest(op, std::move(expecting), token);
        } catch (const ChromeTabPlugin::Moved&) {
            // The look no longer holds, so the next attempt judges the new state from the start.
            // After the third, the step ends in the error below.
            continue;
        }
        // Where the operation took the tab and its frames, before its result goes on.
        // Where the operation took the tab and its frames, and where the browser reached them anew.
        const QList<ChromeTabPlugin::Reached> fresh = newlyReached(reply.reached, look.reached);
        const QString landed = origin(reply.url);
        const bool reachedAnew = std::any_of(fresh.begin(), fresh.end(), [&](const ChromeTabPlugin::Reached& response) {
            return origin(response.url) == landed;
        });
        // The same origin at the addresses already seen was judged before the operation, so only a
        // new origin or a fresh address for it is judged here.
        if (!reply.url.isEmpty() && (landed != origin(address) || reachedAnew))
            co_await judge(call, card, reply.url, reply.url, fresh);
        markJudged(judged, origin(reply.url), fresh);
        // The operation has run by now, but a declined card throws here and its result is not
        // returned.
        co_await judgeFrames(call, card, reply.url.isEmpty() ? address : reply.url, reply.frames, fresh, judged);
        co_return reply.result;
    }
    throw WorkspaceError(unsteady);
}
