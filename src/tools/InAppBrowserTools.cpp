/*
 * Drives the app's built-in browser for the model: opening a page, handing it to the user for a
 * login, reading it, and listing, clicking or filling its controls. Methods working on the open
 * page fix its address first and pass that to the browser, so approval and action concern the same
 * page. The gate is checked again after each card, since permission may change while it waits. The
 * turn's page grants link the calls: a page opened or read once is not asked about again by
 * approvePage.
 */
#include "tools/InAppBrowserTools.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "tools/LocalFileTools.h"
#include "tools/ToolHost.h"
#include "tools/ToolSchemas.h"
#include "web/Browser.h"
#include "web/FastWebLookup.h"

#include <QPointer>
#include <QStringList>

namespace {

const QString openName = QStringLiteral("open_page");
const QString loginName = QStringLiteral("wait_for_browser_login");
const QString readName = QStringLiteral("read_page");
const QString inspectName = QStringLiteral("inspect_page_controls");
const QString clickName = QStringLiteral("click_page_control");
const QString fillName = QStringLiteral("fill_page_control");

bool isWebScheme(const QUrl& url)
{
    return url.scheme() == u"http" || url.scheme() == u"https";
}

// The encoded form is used on cards and in comparisons; an international host name appears in its
// xn-- spelling, so it cannot pass for a similar-looking one.
QString absolute(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

// A complete http(s) address as the model wrote it, or none.
std::optional<QUrl> webAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const qsizetype colon = text.indexOf(u':');
    const QString scheme = colon < 0 ? QString() : text.left(colon);
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty() ||
        !url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    return url;
}

}  // namespace

// The browser is only referenced and must outlive this object; refreshFrame may be empty and is
// tested before use.
InAppBrowserTools::InAppBrowserTools(Browser& browser, std::function<QCoro::Task<>(const RunContext&)> refreshFrame)
    : m_browser(browser), m_refreshFrame(std::move(refreshFrame))
{
}

bool InAppBrowserTools::handles(const QString& name) const
{
    return name == openName || name == loginName || name == readName || name == inspectName || name == clickName ||
           name == fillName;
}

QList<SlottedSchema> InAppBrowserTools::definitions(const ToolListRequest&) const
{
    QList<SlottedSchema> list;
    for (const QJsonObject& schema : toolschemas::inAppBrowser())
        list.append({ToolSlot::inAppBrowser, schema});
    return list;
}

// Whatever matches no branch is run as a click or a fill, so a name added to handles needs its own
// branch before the last line.
QCoro::Task<QString> InAppBrowserTools::perform(ToolCall& call)
{
    const QString& name = call.name();
    if (name == openName)
        co_return co_await openPage(call);
    if (name == loginName)
        co_return co_await waitForLogin(call);
    if (name == readName)
        co_return co_await readPage(call);
    if (name == inspectName)
        co_return co_await inspect(call);
    co_return co_await interact(call, name == fillName);
}

// A page granted this turn passes in every mode. Otherwise the ask mode always asks, and the
// scoped mode asks unless the address is among the call's admitted ones. Grants match the whole
// URL, so /list and /list?page=2 count separately. The grant itself is added by the callers once
// their operation has succeeded.
QCoro::Task<> InAppBrowserTools::approvePage(ToolCall& call, const QUrl& page, QString action, QString icon)
{
    if (call.turn.grants.pages.contains(page))
        co_return;
    const bool asks = call.mode() == Access::ask || (call.mode() == Access::scoped && !call.effectiveAdmitted.contains(page));
    if (asks)
        co_await call.host.allow(call.context, std::move(action), absolute(page), std::move(icon));
}

bool InAppBrowserTools::onScreen(const ToolCall& call)
{
    // The pane opens only over the conversation the run belongs to.
    return call.host.workspace().selected() == call.context.conversationId;
}

// A web page passes here and is left to approvePage; a local file must already be granted this
// turn. No open page, or one of another scheme, throws the caller's refusal text.
QUrl InAppBrowserTools::pageOf(ToolCall& call, const QString& refusal) const
{
    const std::optional<QUrl> page = m_browser.currentURL();
    if (!page || (!isWebScheme(*page) && !(page->isLocalFile() && call.turn.grants.pages.contains(*page))))
        throw WorkspaceError(refusal);
    return *page;
}

QCoro::Task<QString> InAppBrowserTools::openPage(ToolCall& call)
{
    const QJsonValue value = call.arguments().value(u"url");
    const CancellationToken cancellation = call.context.cancellation;
    if (value.isString()) {
        if (const std::optional<QString> file = co_await LocalFileTools::localPreview(call, value.toString())) {
            call.check(ToolGate::browser);
            const QUrl preview = QUrl::fromLocalFile(*file);
            co_await m_browser.open(preview, true, cancellation, onScreen(call));
            // Without this grant pageOf would refuse the preview to the reading tools; it follows
            // the opening so that a failed one leaves nothing behind.
            call.turn.grants.pages.insert(preview);
            co_return QStringLiteral("已打开本地预览：") + *file;
        }
    }
    const std::optional<QUrl> address = value.isString() ? webAddress(value.toString()) : std::nullopt;
    if (!address)
        throw WorkspaceError(QStringLiteral("请输入完整的 HTTP 或 HTTPS 网址。"));
    // Checked before the card too, so a closed gate does not trouble the user with a question.
    call.check(ToolGate::browser);
    co_await approvePage(call, *address, QStringLiteral("打开网页"), QStringLiteral("globe"));
    call.check(ToolGate::browser);
    call.host.updateRun(call.context, runstatus::running, QStringLiteral("正在打开 ") + address->host());
    co_await m_browser.open(*address, false, cancellation, onScreen(call));

    // publicURL is called only to see whether it throws. A page it rejects still opens but gets no
    // grant, so a later read goes through approvePage's mode rules again.
    bool isPublic = true;
    try {
        (void)FastWebLookup::publicURL(absolute(*address));
    } catch (const std::exception&) {
        isPublic = false;
    }
    if (isPublic) {
        call.turn.grants.pages.insert(*address);
        const std::optional<QUrl> current = m_browser.currentURL();
        if (current && (*current == *address || absolute(*current) == absolute(*address) + u'/'))
            call.turn.grants.pages.insert(*current);
    }
    // A cancellation that arrived during the load ends the call here and not with a success text.
    cancellation.throwIfCancelled();
    co_return QStringLiteral("网页已打开：") + absolute(m_browser.url().value_or(*address));
}

// Notes the tab and its origin, shows a card in every mode, and compares both once the user hands
// the page back. Another tab is an error; another origin ends the call without reading the new
// page.
QCoro::Task<QString> InAppBrowserTools::waitForLogin(ToolCall& call)
{
    const std::optional<QUuid> tab = m_browser.selectedID();
    const std::optional<QUrl> before = m_browser.currentURL();
    if (!tab || !before || !isWebScheme(*before) || before->host().isEmpty())
        throw WorkspaceError(QStringLiteral("请先在内置浏览器打开要登录的网站。"));
    m_browser.show();
    co_await call.host.allow(call.context, QStringLiteral("请在网页中完成登录"),
                             before->host() + QStringLiteral(" · 请在网页中完成登录或验证。点击继续后，Tamsel "
                                                            "会检查本页可见控件以继续原任务。不要把密码或验证码发到聊天里。"),
                             QStringLiteral("person.crop.circle"), false, true);
    call.check(ToolGate::browser);
    if (m_browser.selectedID() != tab)
        throw WorkspaceError(QStringLiteral("当前标签页已切换，不能确认原页面的登录状态。"));
    const std::optional<QUrl> after = m_browser.currentURL();
    // Only scheme, host and port count, so moving from /login to /home passes, while landing on
    // another host does not.
    if (!after || after->scheme() != before->scheme() || after->host() != before->host() ||
        after->port() != before->port())
        co_return QStringLiteral("用户已交回浏览器，但页面来源已改变。本次没有读取新页面，请确认目标网站再检查登录状态。");
    const QList<Browser::PageControl> controls = co_await m_browser.pageControls(*after, call.context.cancellation);
    // Listing the controls suspends, so the frame is refreshed only if the same tab still shows
    // the same address.
    if (m_refreshFrame && m_browser.selectedID() == tab && m_browser.currentURL() == after)
        co_await m_refreshFrame(call.context);
    QStringList lines;
    // The ids are left out here; to click or fill, the model has to get them from inspect.
    for (const Browser::PageControl& control : controls)
        lines.append(control.kind + u' ' + control.label);
    co_return QStringLiteral("用户已交回浏览器。登录结果应以实际页面为准。以下是刚检查到的可见控件（不包含输入值）：\n") +
        (lines.isEmpty() ? QStringLiteral("没有可识别的控件，登录状态未知。") : lines.join(u'\n'));
}

// Reads the page that was approved, then compares the browser's address with it. If it moved
// meanwhile, the text is dropped, because it may belong to another page.
QCoro::Task<QString> InAppBrowserTools::readPage(ToolCall& call)
{
    const QUrl page = pageOf(call, QStringLiteral("请先打开一个 HTTP 或 HTTPS 网页。"));
    co_await approvePage(call, page, QStringLiteral("读取网页并交给模型"), QStringLiteral("doc.text.magnifyingglass"));
    call.check(ToolGate::browser);
    const QString reading = co_await m_browser.read(page, call.context.cancellation);
    call.turn.grants.pages.insert(page);
    if (m_browser.currentURL() != page)
        throw WorkspaceError(QStringLiteral("网页在读取时已变化，请重新读取。"));
    call.context.cancellation.throwIfCancelled();
    call.host.updateRun(call.context, runstatus::running,
                        QStringLiteral("已读取 ") + (page.host().isEmpty() ? absolute(page) : page.host()));
    co_return text::graphemePrefix(reading, readLimit);
}

// Each line starts with the control's id, which is the value interact expects back.
QCoro::Task<QString> InAppBrowserTools::inspect(ToolCall& call)
{
    const QUrl page = pageOf(call, QStringLiteral("请先打开网页。"));
    co_await approvePage(call, page, QStringLiteral("查看网页控件并交给模型"), QStringLiteral("list.bullet"));
    call.check(ToolGate::browser);
    const QList<Browser::PageControl> controls =
        co_await m_browser.pageControls(page, call.context.cancellation, onScreen(call));
    call.turn.grants.pages.insert(page);
    call.host.updateRun(call.context, runstatus::running, QStringLiteral("已查看网页控件"));
    if (controls.isEmpty())
        co_return QStringLiteral("未找到可操作的网页控件。");
    QStringList lines;
    for (const Browser::PageControl& control : controls)
        lines.append(control.id + QStringLiteral(" · ") + control.kind + QStringLiteral(" · ") + control.label);
    co_return lines.join(u'\n');
}

// Calls the browser twice with the same id, text and page: first for the description the card
// shows, then, after the card and the gate, for the action itself. Page grants do not spare this
// card; only the full mode does.
QCoro::Task<QString> InAppBrowserTools::interact(ToolCall& call, bool filling)
{
    const QUrl page = pageOf(call, QStringLiteral("请先打开网页。"));
    const QJsonValue id = call.arguments().value(u"id");
    if (!id.isString())
        throw WorkspaceError(QStringLiteral("请使用刚查看的控件 ID。"));
    // Stays empty for a click, which keeps it distinct from filling in an empty string.
    std::optional<QString> text;
    if (filling) {
        const QJsonValue value = call.arguments().value(u"text");
        // Counted in UTF-8 bytes, so a common Chinese character takes three; a text exactly at the
        // limit passes.
        if (!value.isString() || value.toString().toUtf8().size() > fillLimitBytes)
            throw WorkspaceError(QStringLiteral("填写内容需在 8 KB 以内。"));
        text = value.toString();
    }
    const CancellationToken cancellation = call.context.cancellation;
    const QString description =
        co_await m_browser.interactWithControl(id.toString(), text, page, true, {}, cancellation);
    const QString action = filling ? QStringLiteral("填写网页文本框") : QStringLiteral("点击网页控件");
    if (call.mode() != Access::full) {
        QString target = absolute(page) + u'\n' + description;
        if (text)
            target += u'\n' + *text;
        co_await call.host.allow(call.context, action, target, QStringLiteral("cursorarrow.click"));
    }
    call.check(ToolGate::browser);
    ToolHost* host = &call.host;
    const RunContext context = call.context;
    // Captures the host pointer and a copy of the context, not call. The position is stored in
    // steps, x, then y, then the pulse, so the pulse appears only once both coordinates are in
    // place. Without a snapshot there is no picture to move a cursor on, and nothing is stored.
    auto moveCursor = [host, context](QPointF point) {
        std::optional<ChatOperation> operation = host->runOperation(context);
        if (!operation || !operation->visualSnapshot())
            return;
        operation->extras().visualSnapshot->cursorX = point.x();
        host->setRunOperation(context, operation);
        operation->extras().visualSnapshot->cursorY = point.y();
        host->setRunOperation(context, operation);
        operation->extras().visualSnapshot->cursorPulse = true;
        host->setRunOperation(context, operation);
    };
    (void)co_await m_browser.interactWithControl(id.toString(), text, page, false, moveCursor, cancellation);
    call.host.updateRun(call.context, runstatus::running, action);
    co_return QStringLiteral("已执行「") + action + QStringLiteral("」。可以重新读取网页确认结果。");
}
