/*
 * Connects catalog plugins and says which page to show afterwards. connect() settles Drive, the
 * local browser and Chrome through hooks and registry flags; other plugins reuse a known entry or
 * sign in and go through installCatalog(). That method lists the endpoint's tools over a temporary
 * transport before anything is saved, then stores the entry and amends it with the listing. Both
 * methods note the endpoint's entry before waiting and stop if it differs afterwards, so they do
 * not write over a change made meanwhile.
 */
#include "mcp/MCPPluginConnector.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPToolListing.h"
#include "mcp/MCPTransport.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace {

const QString chromeInstructions = QStringLiteral(
    "在 Chrome 打开 chrome://extensions/ 并开启右上角「开发者模式」，点击「加载已解压的扩展程序」选择 ChromeExtension "
    "文件夹（若已有旧版，点卡片右下角刷新按钮 ↻ 即可生效）。安装后，Tamsel 可以读取和操作你在 Chrome 中打开的网页；需要确认的步骤会先在对话中请你允许。");

std::optional<QUuid> entryFor(const QList<MCPServer>& servers, const QUrl& endpoint)
{
    for (const MCPServer& server : servers) {
        if (server.endpoint == endpoint)
            return server.id;
    }
    return std::nullopt;
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool needsToken(CatalogPlugin::Authorization authorization)
{
    using A = CatalogPlugin::Authorization;
    return authorization == A::googleToken || authorization == A::githubToken || authorization == A::slackToken ||
           authorization == A::outlookToken;
}

// Removes the plugin from the connecting set when the attempt ends.
struct ConnectingMark {
    // The set lives in the connector, which the registry owns, so it may be touched only while the
    // registry exists.
    QPointer<MCPTools> tools;
    QSet<QString>* set;
    QString id;
    ~ConnectingMark()
    {
        if (tools)
            set->remove(id);
    }
};

}  // namespace

MCPPluginConnector::MCPPluginConnector(MCPTools& tools, const MCPTools::PluginHooks& hooks)
    : m_tools(tools), m_hooks(hooks)
{
}

// The registry owns this object: after a suspension, self guards every use of this.
QCoro::Task<CustomizationSelection> MCPPluginConnector::connect(CatalogPlugin plugin, bool reconnect,
                                                                MCPTools::Login login, CancellationToken token)
{
    using A = CatalogPlugin::Authorization;
    // Thrown before the mark exists; otherwise the refused second attempt would clear the first
    // one's entry from the set.
    if (m_connecting.contains(plugin.id))
        throw WorkspaceError(QStringLiteral("此插件正在连接，请完成当前授权。"));
    m_connecting.insert(plugin.id);
    const ConnectingMark mark{&m_tools, &m_connecting, plugin.id};
    const QPointer<MCPTools> self(&m_tools);

    switch (plugin.authorization) {
    case A::driveAccount:
        // A reconnect skips this shortcut and signs in again even when Drive is connected.
        if (!reconnect && m_hooks.driveConnected && m_hooks.driveConnected())
            co_return CustomizationSelection::drive();
        if (!m_hooks.driveSignIn)
            throw WorkspaceError(QStringLiteral("此版本尚未开通插件的浏览器授权。请联系 Tamsel 发布方启用，无需提供密钥。"));
        co_await m_hooks.driveSignIn(token);
        co_return CustomizationSelection::drive();
    case A::localBrowser:
        // The flag is set in the registry and also written to the defaults under its key.
        m_tools.setBrowserConnected(true);
        m_tools.defaults().setValue(MCPTools::browserConnectedKey, true);
        co_return CustomizationSelection::browser();
    case A::chromeTab: {
        bool answered = false;
        if (m_hooks.chromePing) {
            try {
                co_await m_hooks.chromePing(token);
                answered = true;
            } catch (const Cancelled&) {
                // Cancellation must pass through; any other ping failure just means that Chrome
                // did not answer.
                throw;
            } catch (...) {
            }
        }
        if (!self)
            throw Cancelled();
        if (answered)
            co_return CustomizationSelection::chrome();
        if (m_hooks.chromePrepare)
            m_hooks.chromePrepare();
        m_tools.setChromePrepared(true);
        // The steps for installing the extension reach the user as an error, since the connection
        // is not made yet.
        throw WorkspaceError(chromeInstructions);
    }
    default:
        break;
    }

    const QUrl endpoint = plugin.endpoint.value_or(QUrl());
    if (!reconnect) {
        for (const MCPServer& server : m_tools.servers()) {
            // Without the second test, a plugin with no endpoint would compare as an empty URL and
            // could match an entry whose URL is empty.
            if (server.endpoint != endpoint || !plugin.endpoint)
                continue;
            // When discovered is unset, having tools counts as discovered. Entries that were never
            // discovered go through the full sign-in below.
            if (!server.discovered.value_or(!server.tools.isEmpty()))
                continue;
            // Copied before the wait, because the list and this reference may not survive it; the
            // loop is left afterwards and never resumed.
            const QUuid id = server.id;
            co_await m_tools.discover(id, token);
            if (!self)
                throw Cancelled();
            // Looked up afresh, since the entry may have been removed or switched during
            // discovery.
            if (const MCPServer* stored = m_tools.server(id); stored && !stored->enabled)
                m_tools.setEnabled(true, id);
            co_return CustomizationSelection::server(id);
        }
    }
    // Remembered for the comparison after the sign-in: if there was no entry now and another task
    // adds one meanwhile, the attempt stops.
    const std::optional<QUuid> noted = entryFor(m_tools.servers(), endpoint);
    std::optional<DriveGrant> grant;
    if (plugin.authorization != A::none) {
        // A login given by the caller takes precedence over the hook.
        MCPTools::Login signIn = login ? login : m_hooks.login;
        if (!signIn)
            throw WorkspaceError(QStringLiteral("此版本尚未开通插件的浏览器授权。请联系 Tamsel 发布方启用，无需提供密钥。"));
        grant = co_await signIn(plugin.id, token);
    }
    if (!self)
        throw Cancelled();
    token.throwIfCancelled();
    // Compares ids, so an entry removed and added again for the same endpoint also counts as
    // changed.
    if (entryFor(m_tools.servers(), endpoint) != noted)
        throw WorkspaceError(QStringLiteral("授权期间连接已更改，请重试。"));
    const QString access = grant ? grant->access : QString();
    const QUuid id = co_await installCatalog(plugin, access, grant, token);
    co_return CustomizationSelection::server(id);
}

QCoro::Task<QUuid> MCPPluginConnector::installCatalog(CatalogPlugin plugin, QString token,
                                                      std::optional<DriveGrant> grant, CancellationToken cancel)
{
    if (!plugin.endpoint)
        throw WorkspaceError(QStringLiteral("此插件需要账号连接。"));
    const QUrl endpoint = *plugin.endpoint;
    const std::optional<QUuid> existing = entryFor(m_tools.servers(), endpoint);
    const QString trimmedToken = text::trimmed(token);
    // Plugins outside the token group may continue with an empty token.
    if (needsToken(plugin.authorization) && trimmedToken.isEmpty())
        throw WorkspaceError(QStringLiteral("请在浏览器中完成插件授权。"));
    // Measured on the trimmed token in UTF-8 bytes: 16,383 pass, 16,384 are refused.
    if (text::utf8Size(trimmedToken) >= 16'384 || hasControlCharacter(trimmedToken))
        throw WorkspaceError(QStringLiteral("访问令牌格式无效。"));

    const QPointer<MCPTools> self(&m_tools);
    QList<MCPFunction> tools;
    {
        MCPTransport transport(endpoint, trimmedToken, cancel);
        // A co_await is not allowed inside a catch block, so the failure is kept, the transport is
        // stopped on both paths, and the exception is thrown again afterwards.
        std::exception_ptr failure;
        try {
            co_await transport.start();
            tools = (co_await MCPToolListing::fetch(transport, [&cancel] { cancel.throwIfCancelled(); })).tools;
        } catch (...) {
            failure = std::current_exception();
        }
        co_await transport.stop();
        if (failure)
            std::rethrow_exception(failure);
    }
    if (!self)
        throw Cancelled();
    cancel.throwIfCancelled();
    // Verification can take a while; saving under the earlier id would be wrong if the entry was
    // removed or replaced in that time.
    if (entryFor(m_tools.servers(), endpoint) != existing)
        throw WorkspaceError(QStringLiteral("此连接在验证期间已改变，请重试。"));

    // The grant is kept only together with a token; with an empty token none is passed on to
    // save().
    const std::optional<QByteArray> grantJson = grant ? std::optional<QByteArray>(grant->encoded()) : std::nullopt;
    const MCPServer saved = co_await m_tools.save(existing, plugin.name, endpoint.toString(QUrl::FullyEncoded), trimmedToken,
                                                  trimmedToken.isEmpty(), trimmedToken.isEmpty() ? std::nullopt : grantJson);
    if (!self)
        throw Cancelled();
    // Stores the listing that verification fetched, and clears the stale names because they
    // described the earlier one. With discovered set, a later connect() without reconnect takes
    // the short path through discover().
    m_tools.amend(saved.id, [&tools](MCPServer& stored) {
        stored.tools = tools;
        stored.discovered = true;
        stored.staleToolNames.reset();
    });
    co_return saved.id;
}
