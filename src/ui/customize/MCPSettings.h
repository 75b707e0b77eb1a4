#pragma once

#include "mcp/MCPServer.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class MCPTools;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The editor of the registry's MCP servers: the server list, the fields of the
// selected server or of a new entry, its switch for chats, its tools and its
// deletion. A catalog plugin's server offers a new sign-in and a tool refresh
// instead of fields. Everything is kept in the registry; the view holds only
// what is being typed.
class MCPSettings : public QWidget {
    Q_OBJECT

public:
    // Picks the local program; none when the user cancels.
    using ExecutableChooser = std::function<QCoro::Task<std::optional<QUrl>>(QWidget* parent)>;

    MCPSettings(MCPTools& tools, std::optional<QUuid> initialServer, bool startWithNew,
                std::function<void()> dismiss, QWidget* parent = nullptr);

    // The standard file chooser "选择本地 MCP 可执行文件".
    static QCoro::Task<std::optional<QUrl>> chooseWithDialog(QWidget* parent);
    void setExecutableChooser(ExecutableChooser chooser) { m_chooser = std::move(chooser); }

    // The view's state.
    const std::optional<QUuid>& selection() const { return m_selection; }
    std::optional<MCPServer> selected() const;
    const QString& name() const { return m_name; }
    const QString& address() const { return m_address; }
    bool local() const { return m_local; }
    const std::optional<QUrl>& executable() const { return m_executable; }
    const QString& argumentLines() const { return m_argumentLines; }
    const QString& token() const { return m_token; }
    bool clearToken() const { return m_clearToken; }
    const QString& status() const { return m_status; }
    bool working() const { return m_working; }
    bool canSave() const;

    // The arguments one per line; a single empty last line (a final line feed) is dropped.
    static QStringList argumentsOf(const QString& lines);

    void load(const std::optional<MCPServer>& server);
    void saveAndDiscover();
    void discover(const MCPServer& server);
    void signInAgain();
    void chooseExecutable();
    // Asks "删除此 MCP 服务？"; "删除" removes the selected server.
    void confirmDelete();
    void deleteSelected();
    QMessageBox* deleteAlert() const { return m_alert; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initialLoad();
    QCoro::Task<> runSave();
    QCoro::Task<> runDelete(MCPServer server);
    void sync();
    void rebuildList();
    void rebuildTools(const MCPServer& server);
    void setLocal(bool local);

    // What the tool rows show, so that they are built again only when it changes.
    struct ShownTools {
        QUuid server;
        QList<std::pair<QString, QString>> tools;
        QStringList stale;
        std::optional<QString> note;
        bool operator==(const ShownTools&) const = default;
    };

    MCPTools& m_tools;
    std::function<void()> m_dismiss;
    ExecutableChooser m_chooser;
    std::optional<QUuid> m_initialServer;
    bool m_startWithNew = false;

    std::optional<QUuid> m_selection;
    QString m_name;
    QString m_address;
    bool m_local = false;
    std::optional<QUrl> m_executable;
    QString m_argumentLines;
    QString m_token;
    bool m_clearToken = false;
    QString m_status;
    bool m_working = false;
    bool m_filling = false;

    QWidget* m_listColumn = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_paneTitle = nullptr;
    QWidget* m_pluginForm = nullptr;
    QLabel* m_pluginName = nullptr;
    QPushButton* m_reauthorize = nullptr;
    QPushButton* m_pluginRefresh = nullptr;
    QWidget* m_editorForm = nullptr;
    QToolButton* m_httpChoice = nullptr;
    QToolButton* m_localChoice = nullptr;
    QLineEdit* m_nameField = nullptr;
    QWidget* m_localRows = nullptr;
    QLabel* m_programPath = nullptr;
    QPlainTextEdit* m_arguments = nullptr;
    QWidget* m_httpRows = nullptr;
    QLineEdit* m_addressField = nullptr;
    QLineEdit* m_tokenField = nullptr;
    QLabel* m_localNote = nullptr;
    QCheckBox* m_clearTokenBox = nullptr;
    QLabel* m_httpNote = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_refresh = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_statusLine = nullptr;
    QWidget* m_serverPart = nullptr;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_toolRows = nullptr;
    QPointer<QWidget> m_toolList;
    std::optional<ShownTools> m_shownTools;
    QPushButton* m_delete = nullptr;
    QPointer<QMessageBox> m_alert;
};
