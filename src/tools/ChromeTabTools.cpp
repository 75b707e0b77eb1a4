/*
 * Runs the model's calls on the user's own Chrome: opening and choosing tabs, reading, inspecting
 * and taking screenshots. A call enters at perform, which picks a coroutine by tool name; that one
 * typically reads its arguments, asks if the access mode wants a card, passes the Chrome gate
 * again and sends an operation tagged with the conversation. Work on the page already shown goes
 * through m_check, while a navigation or a switch goes straight to the plugin and has its landing
 * page judged before the reply is returned. Screenshots and page grants are left on the call's
 * turn.
 */
#include "tools/ChromeTabTools.h"

#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/Text.h"
#include "base/WholeNumber.h"
#include "platform/ChromeApp.h"
#include "tools/LocalFileTools.h"
#include "tools/ToolHost.h"
#include "tools/ToolSchemas.h"
#include "trace/OperationCatalog.h"
#include "web/ChromeAddress.h"
#include "web/FetchNetwork.h"

#include <QJsonDocument>
#include <QSet>
#include <QUrl>

namespace {

const QString globe = QStringLiteral("globe");

// A missing key, a value of another type and a blank string all come back empty, so a caller that
// must tell them apart tests isString itself, as navigate and useSite do.
QString trimmedText(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    return value.isString() ? text::trimmed(value.toString()) : QString();
}

// A value of any JSON type as the text the extension is sent.
std::optional<QString> anyText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Whole numbers are printed digit by digit first, because the 'g' format below may choose
        // an exponent for a large one, and a tab id of 1000000 has to arrive as those digits.
        if (const std::optional<qint64> whole = json::wholeNumber(value))
            return QString::number(*whole);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    // Null counts as missing, so in switchTab a null tab_id still falls back to id.
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

// Unlike trimmedText this keeps surrounding spaces; it reads the fields of the extension's
// replies, not the model's arguments.
QString stringField(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// The arguments with the call's conversation, whose tab the extension keeps apart.
ChromeTabPlugin::Arguments inConversation(const ToolCall& call, ChromeTabPlugin::Arguments arguments)
{
    // useSite hands selectSite the id in this same brace-free form. The two must agree, or one
    // conversation would go by two different keys.
    arguments.insert(QStringLiteral("conversation"), call.conversation().toString(QUuid::WithoutBraces));
    return arguments;
}

// Shared by the card before an opening and the judgement after it, so both name the same action to
// the user.
const QString openPage = QStringLiteral("在 Chrome 打开网页");

}  // namespace

// The member order matters: m_check keeps a reference to *m_plugin and takes m_hooks.proxies, so
// both members must be set up before it. Its network lambda captures this and reads
// m_hooks.network only when called, which is why the default filled in by the body below still
// reaches it. For the same reason the object must stay at its address while m_check is in use.
ChromeTabTools::ChromeTabTools(std::shared_ptr<const ChromeTabPlugin> plugin, Hooks hooks)
    : m_plugin(std::move(plugin)),
      m_hooks(std::move(hooks)),
      m_check(*m_plugin, [this]() -> FetchNetwork& { return m_hooks.network(); }, m_hooks.proxies)
{
    if (!m_hooks.raiseChrome)
        m_hooks.raiseChrome = [] { chromeapp::raise(); };
    if (!m_hooks.network)
        m_hooks.network = []() -> FetchNetwork& { return FetchNetwork::system(); };
}

// The names come from the same schemas that definitions offers and are gathered once, on the first
// call. A schema added there is therefore accepted here at once and needs its own branch in
// perform.
bool ChromeTabTools::handles(const QString& name) const
{
    static const QSet<QString> names = [] {
        QSet<QString> all;
        for (const QJsonObject& schema : toolschemas::chromeTabs())
            all.insert(toolschemas::functionName(schema));
        return all;
    }();
    return names.contains(name);
}

QList<SlottedSchema> ChromeTabTools::definitions(const ToolListRequest&) const
{
    QList<SlottedSchema> list;
    for (const QJsonObject& schema : toolschemas::chromeTabs())
        list.append({ToolSlot::chromeTabs, schema});
    return list;
}

// The coroutines take call by reference and use it after they resume, so the caller must keep it
// alive until the task ends.
QCoro::Task<QString> ChromeTabTools::perform(ToolCall& call)
{
    const QString& name = call.name();
    if (name == u"chrome_navigate")
        co_return co_await navigate(call);
    if (name == u"chrome_use_site")
        co_return co_await useSite(call);
    if (name == u"chrome_tabs")
        co_return co_await send(call, QStringLiteral("tabs"));
    if (name == u"chrome_switch_tab")
        co_return co_await switchTab(call);
    if (name == u"chrome_read")
        co_return co_await read(call);
    if (name == u"chrome_inspect")
        co_return co_await inspect(call);
    if (name == u"chrome_screenshot")
        co_return co_await screenshot(call);
    if (name == u"chrome_click")
        co_return co_await click(call);
    if (name == u"chrome_fill")
        co_return co_await fill(call);
    if (name == u"chrome_press_key")
        co_return co_await pressKey(call);
    if (name == u"chrome_scroll")
        co_return co_await scroll(call);
    if (name == u"chrome_select")
        co_return co_await select(call);
    if (name == u"chrome_diagnose")
        co_return co_await diagnose(call);
    if (name == u"chrome_wait")
        co_return co_await wait(call);
    if (name == u"chrome_wait_for_login")
        co_return co_await waitForLogin(call);
    // Reached by a name whose schema exists but which has no branch above.
    throw WorkspaceError(QStringLiteral("当前版本不支持此工具。"));
}

// The plugin is taken by value so that the coroutine itself keeps it alive until the request ends,
// even if the tools object is gone by then.
QCoro::Task<> ChromeTabTools::detach(std::shared_ptr<const ChromeTabPlugin> plugin)
{
    try {
        co_await plugin->request(QStringLiteral("detach"));
    } catch (const std::exception&) {
        // A bridge that is gone has nothing attached.
    }
}

// Adds the conversation here, so callers pass only the operation's own arguments; the
// placedRequest calls skip this method and must add it themselves.
QCoro::Task<QString> ChromeTabTools::send(ToolCall& call, QString op, ChromeTabPlugin::Arguments arguments) const
{
    co_return co_await m_check.send(call, std::move(op), inConversation(call, std::move(arguments)));
}

// The gate is checked after the card because the user may take long to answer and the permission
// can change meanwhile. Nothing is read back from approve, so only an exception from it stops the
// tool.
QCoro::Task<> ChromeTabTools::askThenCheck(ToolCall& call, QString action, QString target, QString icon) const
{
    if (call.mode() == Access::ask)
        co_await call.host.approve(call.context, std::move(action), std::move(target), std::move(icon));
    call.check(ToolGate::chrome);
}

QCoro::Task<> ChromeTabTools::askToOpen(ToolCall& call, const QString& address) const
{
    // Outside the ask mode the card is for this machine and private networks, which the logged-in browser reaches.
    // An origin the user allowed earlier in the turn is not asked about again.
    const bool scoped = call.mode() == Access::scoped && !address.isEmpty();
    const QString opened = scoped ? chromeaddress::opened(address) : QString();
    bool ask = call.mode() == Access::ask;
    if (scoped && !ChromeTabCheck::allowed(call, opened))
        ask = co_await chromeaddress::local(address, m_hooks.network());
    if (ask)
        co_await call.host.approve(call.context, openPage,
                                   address.isEmpty() ? QStringLiteral("当前活动标签页") : address, globe);
    // Recorded only once approve has returned; a card that ends in an exception leaves the origin
    // unallowed.
    if (ask && scoped)
        ChromeTabCheck::allow(call, opened);
}

// Reads the run's operation, changes the copy and stores it back. Without a summary the earlier
// one stays, and a run without an operation is left alone.
void ChromeTabTools::setTargetSummary(ToolCall& call, const std::optional<QString>& summary)
{
    if (!summary)
        return;
    std::optional<ChatOperation> operation = call.host.runOperation(call.context);
    if (!operation)
        return;
    operation->targetSummary = summary;
    call.host.setRunOperation(call.context, std::move(operation));
}

// A local preview is launched as a file URL and never touches the bridge. Any other address is
// asked about, sent, and judged again where it landed; if that judgement throws, the page's reply
// is not returned to the model.
QCoro::Task<QString> ChromeTabTools::navigate(ToolCall& call)
{
    QString address = trimmedText(call.arguments(), QStringLiteral("url"));
    // Only a missing or non-string url falls back to site; an empty url string stays empty.
    if (!call.arguments().value(QStringLiteral("url")).isString())
        address = trimmedText(call.arguments(), QStringLiteral("site"));
    if (const std::optional<QString> file = co_await LocalFileTools::localPreview(call, address)) {
        call.check(ToolGate::chrome);
        const ChromeTabPlugin::Setup& setup = m_plugin->setup();
        const std::optional<QString> chrome = setup.chrome ? setup.chrome() : std::nullopt;
        // No chrome hook, no Chrome found and no launch hook all end in the same message.
        if (!chrome || !setup.launch)
            throw WorkspaceError(noChrome);
        const QUrl url = QUrl::fromLocalFile(*file);
        setup.launch(*chrome, {url.toString()});
        // Granted only after the launch, so a launch that throws leaves no grant.
        // InAppBrowserTools consults the turn's same set before it reads a local file.
        call.turn.grants.pages.insert(url);
        co_return QStringLiteral("已在 Chrome 打开本地预览：") + url.toLocalFile();
    }
    co_await askToOpen(call, address);
    call.check(ToolGate::chrome);
    const ChromeTabPlugin::Reply reply = co_await m_plugin->placedRequest(
        QStringLiteral("navigate"), inConversation(call, {{QStringLiteral("url"), address}}), call.context.cancellation);
    // A redirect is judged where it led, and the page by where the browser reached it.
    co_await m_check.judgeLanding(call, openPage, reply);
    co_return reply.result;
}

// Selects a tab for the conversation, then in the scoped mode compares where that tab really is
// with the site askToOpen handled. The gate is passed as a callback, so the plugin can run it
// during the selection.
QCoro::Task<QString> ChromeTabTools::useSite(ToolCall& call)
{
    QString site = trimmedText(call.arguments(), QStringLiteral("url"));
    if (!call.arguments().value(QStringLiteral("url")).isString())
        site = trimmedText(call.arguments(), QStringLiteral("site"));
    co_await askToOpen(call, site);
    ToolCall* current = &call;
    co_await m_plugin->selectSite(
        site, [current] { current->check(ToolGate::chrome); }, call.context.cancellation,
        call.conversation().toString(QUuid::WithoutBraces));
    if (call.mode() == Access::scoped) {
        // The tab chosen is judged where it is, the user's current page too.
        const QString status = co_await send(call, QStringLiteral("status"));
        // The address is what follows the first space of the status; with no space indexOf gives
        // -1 and the whole text is taken.
        const QString address = status.mid(status.indexOf(u' ') + 1);
        if (site.isEmpty() || ChromeTabCheck::origin(address) != ChromeTabCheck::origin(chromeaddress::opened(site)))
            co_await m_check.judge(call, openPage, address, address);
        call.check(ToolGate::chrome);
    }
    co_return QStringLiteral("已连接 Chrome 标签页，可直接读取、检查控件、截图或操作。");
}

// Looks the tab up before switching so that the card can name it, then sends the switch together
// with what was found.
QCoro::Task<QString> ChromeTabTools::switchTab(ToolCall& call)
{
    std::optional<QString> id = anyText(call.arguments().value(QStringLiteral("tab_id")));
    if (!id)
        id = anyText(call.arguments().value(QStringLiteral("id")));
    const QString tab = id.value_or(QString());
    // The card names the tab by its title and address.
    QString name = QStringLiteral("标签页 #") + tab;
    QString address;
    // Cancellation is caught first and passed on, since the general handler would swallow it. Any
    // other failure leaves the address empty: the card falls back to the tab number, nothing is
    // judged ahead, and judgeLanding still runs after the switch.
    try {
        const QString info = co_await send(call, QStringLiteral("tabInfo"), {{QStringLiteral("tabId"), tab}});
        const QJsonObject object = QJsonDocument::fromJson(info.toUtf8()).object();
        address = stringField(object, QStringLiteral("url"));
        const QString title = stringField(object, QStringLiteral("title"));
        if (!address.isEmpty())
            name = (title.isEmpty() ? QStringLiteral("（无标题）") : title) + u'\n' + address;
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        // The switch itself says what is wrong with the tab.
    }
    const QString action = QStringLiteral("切换 Chrome 标签页");
    if (call.mode() == Access::ask)
        co_await call.host.approve(call.context, action, name, globe);
    else if (!address.isEmpty())
        co_await m_check.judge(call, action, name, address);
    call.check(ToolGate::chrome);
    ChromeTabPlugin::Arguments arguments{{QStringLiteral("tabId"), tab}};
    // These carry the tab and address that were shown or judged, so the extension can compare them
    // with what the tab holds when the switch arrives.
    if (!address.isEmpty()) {
        arguments.insert(QStringLiteral("expectTab"), tab);
        arguments.insert(QStringLiteral("expectUrl"), address);
    }
    const ChromeTabPlugin::Reply reply =
        co_await m_plugin->placedRequest(QStringLiteral("switchTab"), inConversation(call, std::move(arguments)),
                                         call.context.cancellation);
    co_await m_check.judgeLanding(call, action, reply);
    setTargetSummary(call, operationcatalog::extractURLSummary(reply.result));
    co_return reply.result;
}

QCoro::Task<QString> ChromeTabTools::read(ToolCall& call)
{
    co_await askThenCheck(call, QStringLiteral("读取当前 Chrome 网页"), QStringLiteral("读取当前活动标签页标题与正文"),
                          globe);
    const QString result = co_await send(call, QStringLiteral("read"));
    setTargetSummary(call, operationcatalog::extractURLSummary(result));
    co_return result;
}

// The query is cut at 200 whole characters as a reader sees them, and the cut text is both shown
// on the card and sent, so the two cannot differ. A non-string query scans all visible controls.
QCoro::Task<QString> ChromeTabTools::inspect(ToolCall& call)
{
    const QJsonValue value = call.arguments().value(QStringLiteral("query"));
    const QString query = value.isString() ? text::graphemePrefix(value.toString(), 200) : QString();
    co_await askThenCheck(call, QStringLiteral("检查 Chrome 页面元素"),
                          query.isEmpty() ? QStringLiteral("扫描可见可交互元素") : QStringLiteral("关键词：") + query,
                          globe);
    co_return co_await send(call, QStringLiteral("inspect"), {{QStringLiteral("query"), query}});
}

QCoro::Task<QString> ChromeTabTools::screenshot(ToolCall& call)
{
    const QJsonValue annotate = call.arguments().value(QStringLiteral("annotate"));
    // Only a real JSON false turns the marks off; a missing value, 0 or the string "false" keeps
    // them on.
    const bool plain = annotate.isBool() && !annotate.toBool();
    co_await askThenCheck(call, QStringLiteral("截取当前 Chrome 网页画面"),
                          QStringLiteral("截取当前标签页视口并发送给当前模型"), QStringLiteral("camera.viewfinder"));
    const QString reply = co_await send(call, QStringLiteral("screenshot"),
                                        {{QStringLiteral("annotate"), plain ? QStringLiteral("false") : QStringLiteral("true")}});
    co_return unpackScreenshot(call, reply);
}

// Splits the reply: the picture goes to the turn and the live monitor, while the returned text
// holds only title, address, viewport and controls. A reply that is not a JSON object is returned
// as it came.
QString ChromeTabTools::unpackScreenshot(ToolCall& call, const QString& reply) const
{
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
    if (!document.isObject())
        return reply;
    const QJsonObject object = document.object();
    const QString title = stringField(object, QStringLiteral("title"));
    const QString url = stringField(object, QStringLiteral("url"));
    const QString elements = stringField(object, QStringLiteral("elements"));

    // The address is preferred as summary; the title, shortened to 42, stands in when no summary
    // can be made from the address.
    if (const std::optional<QString> summary = operationcatalog::cleanURLSummary(url))
        setTargetSummary(call, summary);
    else if (!title.isEmpty())
        setTargetSummary(call, text::shortened(title, 42));

    const QJsonValue picture = object.value(QStringLiteral("dataURL"));
    // Without an image data URL the turn keeps the screenshot it already had.
    if (picture.isString() && picture.toString().startsWith(QStringLiteral("data:image/"))) {
        call.turn.screenshot = picture.toString();
        if (m_hooks.updateVisual)
            m_hooks.updateVisual(call, title, url, picture.toString(), object.value(QStringLiteral("cursor")).toObject());
    }

    QString note;
    const QJsonValue viewport = object.value(QStringLiteral("viewport"));
    static const IcuRegex size(QStringLiteral("^\\d+x\\d+$"));
    // Only a form like 1280x720 gets the note. It matters on scaled displays: at a factor of 2 the
    // picture is 2560x1440, and a control seen at 1000,400 has to be clicked at 500,200.
    if (viewport.isString() && size.contains(viewport.toString()))
        note = QStringLiteral("CSS 视口尺寸：") + viewport.toString() +
               QStringLiteral("（点击元素请优先传下方最新编号 id；若必须传坐标 x, y，请严格按此 CSS 视口宽高定位，切勿按缩放后的截图分辨率手算）\n");
    return note + QStringLiteral("已获取当前网页视口截图。\n标题：") + title + QStringLiteral("\nURL: ") + url +
           QStringLiteral("\n\n页面可交互元素：\n") + elements;
}
