#pragma once

#include "base/AsyncLock.h"
#include "base/CancellationToken.h"
#include "base/SingleRequest.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/CustomizationSelection.h"

#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>


class MCPTools;
class QLabel;
class QPushButton;
class QWidget;

// The sheet shown while one catalog plugin connects: it starts the connection
// as soon as it exists, tells the user what to do meanwhile, and shows a
// failure with a retry. A finished connection goes to connected(); the host
// closes the sheet. Closing it cancels the running attempt, whose late result
// is then dropped.
class PluginConnectSheet : public QDialog {
    Q_OBJECT

public:
    using OpenWebsite = std::function<void(const QUrl&)>;
    using Connected = std::function<void(const CustomizationSelection&)>;

    PluginConnectSheet(CatalogPlugin plugin, MCPTools& tools, OpenWebsite openWebsite, Connected connected,
                       QWidget* parent = nullptr);
    ~PluginConnectSheet() override;

    static QUrl githubHome();

    const CatalogPlugin& plugin() const { return m_plugin; }
    const std::optional<QString>& issue() const { return m_issue; }
    int attempt() const { return m_attempt; }

    // Adds one to the attempt: the running one is cancelled and a new one starts.
    void retry();
    void done(int result) override;

private:
    void start();
    void sync();

    CatalogPlugin m_plugin;
    MCPTools& m_tools;
    OpenWebsite m_openWebsite;
    Connected m_connected;
    std::optional<QString> m_issue;
    int m_attempt = 0;
    SingleRequest m_running;
    // One attempt at a time holds the plugin.
    std::shared_ptr<AsyncLock> m_turn = std::make_shared<AsyncLock>();
    QWidget* m_progressRow = nullptr;
    QWidget* m_issuePart = nullptr;
    QLabel* m_issueText = nullptr;
    QWidget* m_github = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_retry = nullptr;
};
