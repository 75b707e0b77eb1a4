/*
 * Builds the list of connectable plugins and answers lookups on it by server endpoint, id, search
 * text or chat request. Two function-local statics hold the state: the replaced hosts, if set, and
 * the list built from the hosts in force. all() fills the list on first read, and forServer, find
 * and connectionRequest walk it in order and return a copy of the first hit. setCurrent swaps the
 * hosts and empties the list, so the next lookup builds it again.
 */
#include "mcp/CatalogPlugin.h"

#include "base/IcuRegex.h"
#include "base/Text.h"
#include "platform/UserDefaults.h"

#include <QHash>

#include <QUuid>
#include <utility>

namespace {

// Empty until setCurrent is called; current() takes that to mean the published hosts.
std::optional<CatalogHosts>& replacedHosts()
{
    static std::optional<CatalogHosts> hosts;
    return hosts;
}

// Empty means not built yet, which differs from a built list without entries. all() fills it and
// setCurrent empties it.
std::optional<QList<CatalogPlugin>>& builtCatalog()
{
    static std::optional<QList<CatalogPlugin>> list;
    return list;
}

// Joins an origin and an absolute path, so path has to begin with a slash. The fragment is set
// only when there is one, which keeps a bare "#" out of the URL.
QUrl https(const QString& origin, const QString& path, const QString& fragment = {})
{
    QUrl url(origin);
    url.setPath(path);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

}  // namespace

CatalogHosts CatalogHosts::published()
{
    // The values go to the fields by position. All fields are strings, so two swapped lines would
    // still compile and send one service's requests to another's host; keep the order of the
    // struct.
    return {
        QStringLiteral("https://gmailmcp.googleapis.com"),
        QStringLiteral("https://calendarmcp.googleapis.com"),
        QStringLiteral("https://api.githubcopilot.com"),
        QStringLiteral("https://agent365.svc.cloud.microsoft"),
        QStringLiteral("https://mcp.slack.com"),
        QStringLiteral("https://people.googleapis.com"),
        QStringLiteral("https://learn.microsoft.com"),
        QStringLiteral("https://docsmcp.googleapis.com"),
        QStringLiteral("https://sheetsmcp.googleapis.com"),
        QStringLiteral("https://slidesmcp.googleapis.com"),
        QStringLiteral("https://tasksmcp.googleapis.com"),
        QStringLiteral("https://developers.google.com"),
        QStringLiteral("https://github.com"),
        QStringLiteral("https://docs.slack.dev"),
        QStringLiteral("https://learn.microsoft.com"),
    };
}

const CatalogHosts& CatalogHosts::current()
{
    static const CatalogHosts published = CatalogHosts::published();
    const std::optional<CatalogHosts>& replaced = replacedHosts();
    return replaced ? *replaced : published;
}

void CatalogHosts::setCurrent(const CatalogHosts& hosts)
{
    replacedHosts() = hosts;
    // The built list holds URLs made from the old hosts. Emptying it destroys the list, so a
    // reference taken from all() must not be kept across this call.
    builtCatalog().reset();
}

QUrl CatalogPlugin::outlookEndpoint(const CatalogHosts& hosts, const std::optional<QString>& tenant)
{
    QString segment;
    if (tenant) {
        // The tenant is parsed and written out again, so differently written forms of one UUID
        // give the same URL, as forServer's comparison needs. Tenant
        // ABCDEF01-2345-6789-ABCD-EF0123456789 gives
        // /agents/tenants/abcdef01-2345-6789-abcd-ef0123456789/servers/mcp_MailTools. With no
        // tenant, or text that is no UUID, the segment stays empty and the path is
        // /agents/servers/mcp_MailTools.
        const QUuid uuid = QUuid::fromString(*tenant);
        if (!uuid.isNull())
            segment = QStringLiteral("tenants/") + uuid.toString(QUuid::WithoutBraces).toLower() + u'/';
    }
    return https(hosts.outlook, QStringLiteral("/agents/") + segment + QStringLiteral("servers/mcp_MailTools"));
}

QUrl CatalogPlugin::githubSetup(const CatalogHosts& hosts)
{
    return https(hosts.githubPages, QStringLiteral("/github/github-mcp-server"),
                 QStringLiteral("remote-github-mcp-server"));
}

QUrl CatalogPlugin::driveSetup(const CatalogHosts& hosts)
{
    return https(hosts.googleDevelopers, QStringLiteral("/workspace/drive/api/quickstart"));
}

QList<CatalogPlugin> CatalogPlugin::catalog(const CatalogHosts& hosts, const std::optional<QString>& outlookTenant)
{
    using A = Authorization;
    const QString hot = QStringLiteral("热门");
    const QString work = QStringLiteral("效率工具");
    const QUrl google = https(hosts.googleDevelopers, QStringLiteral("/workspace/guides/configure-mcp-servers"));
    const QUrl drive = driveSetup(hosts);
    const QUrl github = githubSetup(hosts);
    const QString self = QStringLiteral("/mcp/v1self");
    // Stands for a missing endpoint or page. An entry without an endpoint is passed over by
    // forServer, so no server is ever traced back to it.
    const std::optional<QUrl> none;
    // Each entry is filled by position: id, name, summary, authorization, endpoint, documentation,
    // section. The order of the entries also counts, as lookups take the first that fits.
    return {
        {QStringLiteral("gmail"), QStringLiteral("Gmail"), QStringLiteral("搜索邮件、查看邮件对话"), A::googleToken,
         https(hosts.gmail, self), google, hot},
        {QStringLiteral("drive"), QStringLiteral("Google Drive"), QStringLiteral("查找云端文件，导入资料空间"), A::driveAccount, none,
         drive, hot},
        {QStringLiteral("browser"), QStringLiteral("浏览器"), QStringLiteral("在 Tamsel 内打开网页、阅读内容、点击和填写表单"),
         A::localBrowser, none, none, hot},
        {QStringLiteral("chrome"), QStringLiteral("Chrome 浏览器"), QStringLiteral("从对话操作 Google Chrome 中已授权的网站"),
         A::chromeTab, none, none, hot},
        {QStringLiteral("calendar"), QStringLiteral("Google Calendar"), QStringLiteral("查看日程和日历活动"), A::googleToken,
         https(hosts.calendar, self), google, hot},
        {QStringLiteral("github"), QStringLiteral("GitHub"), QStringLiteral("检查仓库、议题和拉取请求"), A::githubToken,
         https(hosts.github, QStringLiteral("/mcp/")), github, hot},
        {QStringLiteral("outlook"), QStringLiteral("Outlook Email"), QStringLiteral("查找并处理企业 Outlook 邮件"), A::outlookToken,
         outlookEndpoint(hosts, outlookTenant),
         https(hosts.microsoftLearn, QStringLiteral("/en-us/microsoft-agent-365/mcp-server-reference/mail")), hot},
        {QStringLiteral("slack"), QStringLiteral("Slack"), QStringLiteral("搜索工作区消息，阅读频道和对话"), A::slackToken,
         https(hosts.slack, QStringLiteral("/mcp")), https(hosts.slackDocs, QStringLiteral("/ai/slack-mcp-server/")), hot},
        {QStringLiteral("contacts"), QStringLiteral("Google Contacts"), QStringLiteral("查找联系人和通讯录条目"), A::googleToken,
         https(hosts.contacts, QStringLiteral("/mcp/v1")), google, work},
        {QStringLiteral("learn"), QStringLiteral("Microsoft Learn"), QStringLiteral("搜索微软官方开发文档"), A::none,
         https(hosts.learn, QStringLiteral("/api/mcp")),
         https(hosts.microsoftLearn, QStringLiteral("/en-us/training/support/mcp-developer-reference")), work},
        {QStringLiteral("docs"), QStringLiteral("Google Docs"), QStringLiteral("查阅和处理云端文档"), A::googleToken,
         https(hosts.docs, self), google, work},
        {QStringLiteral("sheets"), QStringLiteral("Google Sheets"), QStringLiteral("读取和处理电子表格"), A::googleToken,
         https(hosts.sheets, self), google, work},
        {QStringLiteral("slides"), QStringLiteral("Google Slides"), QStringLiteral("查阅和处理演示文稿"), A::googleToken,
         https(hosts.slides, self), google, work},
        {QStringLiteral("tasks"), QStringLiteral("Google Tasks"), QStringLiteral("查看任务清单和待办事项"), A::googleToken,
         https(hosts.tasks, self), google, work},
    };
}

const QList<CatalogPlugin>& CatalogPlugin::all()
{
    std::optional<QList<CatalogPlugin>>& list = builtCatalog();
    if (!list)
        list = catalog(CatalogHosts::current(), UserDefaults::standard().string(outlookTenantKey));
    return *list;
}

std::optional<CatalogPlugin> CatalogPlugin::forServer(const MCPServer& server)
{
    for (const CatalogPlugin& plugin : all()) {
        // The whole URL has to be equal, the path's last slash included: GitHub's entry ends in
        // /mcp/, so a server stored with /mcp is not recognised.
        if (plugin.endpoint && *plugin.endpoint == server.endpoint)
            return plugin;
    }
    return std::nullopt;
}

std::optional<CatalogPlugin> CatalogPlugin::find(const QString& id)
{
    for (const CatalogPlugin& plugin : all()) {
        // Ids are compared with case: "github" is found, "GitHub" is not.
        if (plugin.id == id)
            return plugin;
    }
    return std::nullopt;
}

bool CatalogPlugin::matches(const QString& query, const QStringList& texts)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : query) {
        if (c.isSpace()) {
            // The exchange hands over the finished piece and leaves an empty one to go on with.
            // Runs of spaces and leading spaces add nothing, because an empty piece is not
            // appended.
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, {}));
        } else {
            piece.append(c);
        }
    }
    // The last piece has no space after it to close it, so it is added here.
    if (!piece.isEmpty())
        pieces.append(piece);
    // Different pieces may be found in different texts. "google 日程" matches the Google Calendar
    // entry: the name holds the first piece and the summary the second. Without pieces the loop
    // does not run and the result is true.
    for (const QString& wanted : std::as_const(pieces)) {
        bool found = false;
        for (const QString& text : texts) {
            if (text.contains(wanted, Qt::CaseInsensitive)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

bool CatalogPlugin::matches(const QString& query) const
{
    return matches(query, {name, summary, id});
}

namespace {

// Lower-cases the text and drops its spaces, so that spelling variants meet: "Google Docs" and
// "googledocs" both become "googledocs".
QString compacted(const QString& text)
{
    QString key;
    for (const QChar c : text.toLower()) {
        if (!c.isSpace())
            key.append(c);
    }
    return key;
}

}  // namespace

std::optional<CatalogPlugin> CatalogPlugin::connectionRequest(const QString& text)
{
    // The pattern is anchored at both ends, so a longer sentence that merely mentions connecting
    // is no request. The name is captured lazily; a greedy capture would swallow the closing
    // words, which are letters too. In "帮我连接 Slack 插件。" the lead-in and the verb are consumed,
    // group 1 is "Slack", and the tail takes the rest.
    static const IcuRegex pattern(QStringLiteral(
        "(?i)^(?:(?:请|麻烦|帮我|给我|我要|我想|我需要|一下|去)\\s*)*(?:连接|关联|绑定|接入|授权|登录|connect(?:\\s+to)?|link|sign\\s+in\\s+to)"
        "\\s*(?:一下\\s*)?(?:插件\\s*)?[「“]?([\\p{L}\\d /_-]+?)[」”]?\\s*(?:的?插件|账号|账户)?\\s*[。！!]?\\s*$"));
    // Keys must be written as compacted() leaves them, lower-case and without spaces, or they are
    // never found. "Chrome 扩展" becomes "chrome扩展" and leads to the id chrome.
    static const QHash<QString, QString> aliases{
        {QStringLiteral("chrome浏览器扩展"), QStringLiteral("chrome")}, {QStringLiteral("谷歌浏览器"), QStringLiteral("chrome")},
        {QStringLiteral("chrome扩展"), QStringLiteral("chrome")},       {QStringLiteral("google邮箱"), QStringLiteral("gmail")},
        {QStringLiteral("谷歌邮箱"), QStringLiteral("gmail")},          {QStringLiteral("谷歌云盘"), QStringLiteral("drive")},
        {QStringLiteral("谷歌日历"), QStringLiteral("calendar")},       {QStringLiteral("谷歌文档"), QStringLiteral("docs")},
        {QStringLiteral("谷歌表格"), QStringLiteral("sheets")},         {QStringLiteral("谷歌通讯录"), QStringLiteral("contacts")},
        {QStringLiteral("谷歌幻灯片"), QStringLiteral("slides")},       {QStringLiteral("谷歌任务"), QStringLiteral("tasks")},
        {QStringLiteral("微软邮箱"), QStringLiteral("outlook")},
    };
    const QString trimmedText = text::trimmed(text);
    const std::optional<IcuRegex::Match> match = pattern.firstMatch(trimmedText);
    if (!match || match->groups.isEmpty() || match->groups.first().first < 0)
        return std::nullopt;
    const QString key = compacted(match->captured(trimmedText, 1));
    // An unknown key gives an empty alias, which the loop leaves out of its comparison.
    const QString alias = aliases.value(key);
    for (const CatalogPlugin& plugin : all()) {
        if (plugin.id == key || compacted(plugin.name) == key || (!alias.isEmpty() && plugin.id == alias))
            return plugin;
    }
    return std::nullopt;
}
