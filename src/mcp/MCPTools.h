#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "drive/DriveGrant.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/CustomizationSelection.h"
#include "mcp/MCPKeychain.h"
#include "mcp/MCPServer.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QHash>
#include <QObject>
#include <QUuid>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class Keychain;
class MCPClient;
class MCPGrantRefresh;
class MCPModelBridge;
class MCPPluginConnector;
class MCPSessionRunner;
class MCPStatusReport;
class UserDefaults;

// The registry of the user's MCP servers. Servers are kept as one JSON array
// under "Halvex.mcpServers.v1"; their secrets in the keychain. Composes the
// sessions, the model bridge, the reports and the plugin connection, and
// forwards to them. Main thread only.
class MCPTools : public QObject {
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("Halvex.mcpServers.v1");
    // Where an undecodable stored list is kept before anything replaces it.
    static inline const QString backupKey = QStringLiteral("Halvex.mcpServers.v1.unreadable");
    static inline const QString browserConnectedKey = QStringLiteral("Tamsel.plugins.browser.connected");
    // Per call to a local program.
    static constexpr qint64 stdioTimeoutMs = 45'000;

    MCPTools(UserDefaults& defaults, Keychain& keychain, QObject* parent = nullptr);
    ~MCPTools() override;

    const QList<MCPServer>& servers() const { return m_servers; }
    // The stored record; valid until the next change of the registry.
    const MCPServer* server(const QUuid& id) const;
    bool browserConnected() const { return m_browserConnected; }
    void setBrowserConnected(bool connected);
    bool chromePrepared() const { return m_chromePrepared; }
    void setChromePrepared(bool prepared);
    // Set when the stored list could not be read and was kept under backupKey.
    const std::optional<QString>& notice() const { return m_notice; }

    // Adds (no id) or updates a remote server. grantJson, with a non-empty
    // token, is stored instead of the token as a browser sign-in grant.
    // The keychain is written first, on its thread; the registry changes only
    // once it is. Throws WorkspaceError with the user-facing reason.
    QCoro::Task<MCPServer> save(std::optional<QUuid> id, QString name, QString address, QString token, bool clearToken,
                                std::optional<QByteArray> grantJson = std::nullopt);
    // Adds or updates a local program server.
    QCoro::Task<MCPServer> saveLocal(std::optional<QUuid> id, QString name, QUrl executable, QStringList arguments);
    // The server's secret is removed first; the entry stays when that fails.
    QCoro::Task<> remove(MCPServer server);
    void setEnabled(bool enabled, const QUuid& id);
    // The configuration guard: throws Cancelled when token is cancelled, and
    // "MCP 连接配置已变化，请重新执行。" when the server is gone, its revision
    // moved on, or (with enabled) it is disabled.
    void check(const MCPServer& server, bool enabled, const CancellationToken& token) const;
    // Applies change to the stored record of id and persists; false when it is gone.
    bool amend(const QUuid& id, const std::function<void(MCPServer&)>& change);

    // Fetches and stores the tool list of one server. Throws "服务已删除。" for an unknown id.
    // What its last listing left out is kept for listingNote().
    QCoro::Task<> discover(QUuid id, CancellationToken token = CancellationToken::none());
    // The tools the last discovery of id skipped or cut, for the user; nullopt when none.
    std::optional<QString> listingNote(const QUuid& id) const;
    // One session with the server: built, started, handed to body, stopped on every path.
    QCoro::Task<> withTransport(MCPServer server, std::function<QCoro::Task<>(MCPClient&)> body,
                                CancellationToken token = CancellationToken::none());

    // Function tools of the enabled servers' available tools, in registry order.
    QJsonArray definitions() const;
    // The function names definitions() gives.
    QSet<QString> exposedNames() const;
    // The form of one of definitions() for a Gemini model behind a gateway; none for other definitions.
    std::optional<QJsonObject> gatewayForm(const QJsonObject& definition) const;
    bool handles(const QString& name) const;
    bool relevant(const QString& text) const;
    // "mcp_" + sanitised name + "_" + 20 hex digits of SHA-256("<ID>:<name>").
    static QString functionName(const QUuid& server, const QString& tool);
    // Calls one exposed tool after approval (not in full access) and returns its bounded text.
    QCoro::Task<QString> perform(QString name, QJsonObject arguments, Access mode, ApproveCallback approve,
                                 CancellationToken token = CancellationToken::none());

    // The stored registry, without touching the network.
    QString configurationReport() const;
    // Every enabled server checked live; throws only Cancelled.
    QCoro::Task<QString> connectionReport(CancellationToken token = CancellationToken::none());

    // What connecting the plugins the app serves itself needs of other parts.
    struct PluginHooks {
        std::function<bool()> driveConnected;
        std::function<QCoro::Task<>(CancellationToken)> driveSignIn;
        // Sends the bridge's "ping"; throws when it does not answer.
        std::function<QCoro::Task<>(CancellationToken)> chromePing;
        // Installs the bridge's host manifest; throws its failure.
        std::function<void()> chromePrepare;
        // The browser sign-in of a plugin id.
        std::function<QCoro::Task<DriveGrant>(QString plugin, CancellationToken)> login;
        // A new grant for a stored one; unset: PluginOAuth::refreshed.
        std::function<QCoro::Task<DriveGrant>(DriveGrant grant, QString plugin)> refresh;
    };
    // A stored grant closer than this to its expiry is refreshed before use.
    static constexpr qint64 grantMarginSeconds = 60;
    using Login = std::function<QCoro::Task<DriveGrant>(QString plugin, CancellationToken)>;
    void setPluginHooks(PluginHooks hooks) { m_hooks = std::move(hooks); }
    // The catalog plugins whose connection is under way.
    const QSet<QString>& connecting() const;
    // The settings store the registry was made with.
    UserDefaults& defaults() const { return m_defaults; }

    // Connects a catalog plugin by its kind and returns the desk page to show.
    // login defaults to the hooks' browser sign-in.
    QCoro::Task<CustomizationSelection> connectPlugin(CatalogPlugin plugin, bool reconnect, Login login = {},
                                                      CancellationToken token = CancellationToken::none());
    // The bearer value of a remote server with a stored secret: the plain token,
    // or the access token of its sign-in grant, refreshed first (once for all
    // callers) when it is due within grantMarginSeconds.
    QCoro::Task<QString> credential(MCPServer server);
    // Verifies the plugin's endpoint with the token, then stores or updates its entry; returns its id.
    QCoro::Task<QUuid> installCatalog(CatalogPlugin plugin, QString token, std::optional<DriveGrant> grant,
                                      CancellationToken cancel = CancellationToken::none());

signals:
    void serversChanged();
    void browserConnectedChanged();
    void chromePreparedChanged();

private:
    void load();
    QCoro::Task<> dropOrphan(QUuid id);
    void persist();
    void upsert(const MCPServer& server);

    UserDefaults& m_defaults;
    MCPKeychain m_keychain;
    QList<MCPServer> m_servers;
    bool m_browserConnected = true;
    bool m_chromePrepared = false;
    std::optional<QString> m_notice;
    QHash<QUuid, QString> m_listingNotes;
    PluginHooks m_hooks;
    std::unique_ptr<MCPGrantRefresh> m_grants;
    std::unique_ptr<MCPSessionRunner> m_sessions;
    std::unique_ptr<MCPModelBridge> m_model;
    std::unique_ptr<MCPStatusReport> m_reports;
    std::unique_ptr<MCPPluginConnector> m_plugins;
};
