#pragma once

#include "mcp/CatalogPlugin.h"
#include "mcp/MCPServer.h"

#include <QCoroTask>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class CustomizationNavigation;
class DriveLibraryAccount;
class MCPTools;

class QGridLayout;
class QLabel;
class QLineEdit;

class QScrollArea;
class QToolButton;
class QVBoxLayout;
class UserDefaults;

// The plugin page of the customization desk: the catalog as a searchable grid
// in its two sections with the user's own connections, or, by the desk's
// selection, the page of one server, the in-app browser, the Chrome bridge or
// the drive. It opens the connect sheet, the MCP server settings and the
// drive account sheet, refreshes the tools of the enabled servers one after
// another and asks before a server is removed.
class PluginCatalogDesk : public QWidget {
    Q_OBJECT

public:
    static inline const QString extensionsPage = QStringLiteral("chrome://extensions/");
    static inline const QString extensionsPageCopied = QStringLiteral(
        "chrome://extensions/ 已复制到剪贴板（浏览器不允许从外部直接打开此页），请粘贴到 Chrome 或 Chromium 的地址栏打开扩展管理页。");

    // The one sheet the desk shows; a dialog with another id replaces it.
    struct Dialog {
        enum class Kind { connect, manage, addCustom, drive };
        Kind kind = Kind::manage;
        std::optional<CatalogPlugin> plugin;  // connect
        std::optional<QUuid> server;          // manage
        static Dialog connect(CatalogPlugin plugin) { return {Kind::connect, std::move(plugin), std::nullopt}; }
        static Dialog manage(std::optional<QUuid> server) { return {Kind::manage, std::nullopt, server}; }
        static Dialog addCustom() { return {Kind::addCustom, std::nullopt, std::nullopt}; }
        static Dialog drive() { return {Kind::drive, std::nullopt, std::nullopt}; }
        QString id() const;
    };

    struct Services {
        MCPTools* tools = nullptr;
        DriveLibraryAccount* drive = nullptr;
        // Holds "Halvex.googleDrive.chatEnabled".
        UserDefaults* defaults = nullptr;
        // Opens the page (or just the pane) in the in-app browser.
        std::function<void(const std::optional<QUrl>&)> openBrowser;
        // The Chrome bridge: installs its local side (throws its failure), and the check's text.
        std::function<void()> chromePrepare;
        std::function<QCoro::Task<QString>()> chromeDiagnosis;
    };

    PluginCatalogDesk(CustomizationNavigation& navigation, Services services, QWidget* parent = nullptr);
    ~PluginCatalogDesk() override;

    static inline const QString driveChatKey = QStringLiteral("Halvex.googleDrive.chatEnabled");
    static bool discovered(const MCPServer& server);
    // The catalog's own plugins as shown by their section, in catalog order.
    static QList<CatalogPlugin> sectionPlugins(const QString& section, const QString& query);
    // The servers installed from no catalog plugin that match the query.
    static QList<MCPServer> customServers(const QList<MCPServer>& servers, const QString& query);
    // Whether the plugin's cell shows it connected.
    bool connected(const CatalogPlugin& plugin) const;

    // State, for the host and tests.
    const std::optional<Dialog>& sheet() const { return m_sheet; }
    QDialog* sheetView() const { return m_sheetView; }
    const std::optional<MCPServer>& removing() const { return m_removing; }
    QMessageBox* removalAlert() const { return m_alert; }
    const std::optional<QString>& status() const { return m_status; }
    bool refreshing() const { return m_refreshing; }
    int columns() const { return m_columns; }
    bool wideHeader() const { return m_wide; }
    int sidePadding() const;
    QLineEdit* searchField() const { return m_search; }
    bool driveChatEnabled() const;

    void select(const CatalogPlugin& plugin);
    void refresh(const QList<MCPServer>& servers);
    void setSheet(std::optional<Dialog> dialog);
    void setRemoving(std::optional<MCPServer> server);
    // The removal alert's "移除".
    void confirmRemoval();
    void setStatus(std::optional<QString> status);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> runRemoval(MCPServer server);
    void rebuild();
    void placeHeader();
    void syncStatus();
    QWidget* catalogPage();
    QWidget* pluginCell(const CatalogPlugin& plugin, QWidget* parent);
    QWidget* customRow(const MCPServer& server, QWidget* parent);
    QWidget* sectionLabel(const QString& title, QWidget* parent);
    QWidget* detailHeading(const QString& title, const std::optional<QString>& logo, QWidget* parent);
    QWidget* serverDetail(const MCPServer& server);
    QWidget* chromeDetail();
    QWidget* browserDetail();
    QWidget* driveDetail();
    void prepareChrome();
    // Shows the bridge's diagnosis after lead.
    void checkChrome(const QString& lead = QString());
    void showSheet();

    CustomizationNavigation& m_navigation;
    Services m_services;
    MCPTools& m_tools;
    DriveLibraryAccount& m_drive;
    std::optional<Dialog> m_sheet;
    QPointer<QDialog> m_sheetView;
    std::optional<MCPServer> m_removing;
    QPointer<QMessageBox> m_alert;
    std::optional<QString> m_status;
    bool m_refreshing = false;
    int m_columns = 0;
    bool m_wide = false;
    bool m_rebuildQueued = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_header = nullptr;
    QGridLayout* m_headerGrid = nullptr;
    QWidget* m_heading = nullptr;
    QWidget* m_searchBox = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QWidget* m_actions = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_statusLine = nullptr;
};
