// The editor's work with the registry: saving, discovering tools, signing a
// plugin in again, choosing the local program and deleting.
#include "ui/customize/MCPSettings.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/MCPTools.h"
#include "ui/kit/DestructiveConfirmation.h"

#include <QMessageBox>
#include <QPointer>

void MCPSettings::saveAndDiscover()
{
    // While a save, a discovery or a deletion runs, m_working stays set, so a second press starts
    // nothing.
    if (m_working)
        return;
    async::launch(runSave());
}

// Runs as a coroutine on the view's own fields. The view or the registry can be destroyed while
// the save is awaited, so both are held by QPointer and checked before any member is touched
// again. A successful save continues into discover(), which raises m_working again; a failed one
// leaves what was typed in the fields and shows the reason.
QCoro::Task<> MCPSettings::runSave()
{
    const QPointer<MCPSettings> self(this);
    const QPointer<MCPTools> tools(&m_tools);
    const std::optional<MCPServer> before = selected();
    // Picks the message that warns of a keychain prompt. A local server needs it only when the
    // stored entry had a token; an HTTP server also needs it when one has just been typed. An HTTP
    // entry with an empty token field and no stored token gets the plain saving message.
    const bool touchesKeychain = m_local ? before && before->hasToken
                                         : !m_token.isEmpty() || (before && before->hasToken);
    m_working = true;
    m_status = touchesKeychain ? QStringLiteral("正在把 MCP 令牌保存到钥匙串；如系统请求解锁钥匙串，请在弹出的窗口中解锁。")
                               : QStringLiteral("正在保存…");
    sync();
    std::optional<MCPServer> saved;
    QString failure;
    try {
        if (m_local) {
            if (!m_executable)
                throw WorkspaceError(QStringLiteral("请选择本地程序。"));
            saved = co_await tools->saveLocal(m_selection, m_name, *m_executable, argumentsOf(m_argumentLines));
        } else {
            saved = co_await tools->save(m_selection, m_name, m_address, m_token, m_clearToken);
        }
    } catch (...) {
        failure = async::describe(std::current_exception());
    }
    if (!self || !tools)
        co_return;
    m_working = false;
    // The value is absent only when the try block threw, and then failure holds the text.
    if (!saved) {
        m_status = failure;
        sync();
        co_return;
    }
    load(*saved);
    discover(*saved);
}

void MCPSettings::discover(const MCPServer& server)
{
    m_working = true;
    m_status = QStringLiteral("正在发现工具…");
    sync();
    QPointer<MCPSettings> self(this);
    MCPTools* tools = &m_tools;
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine frame while captures would vanish with the temporary closure at
    // the first suspension.
    async::launch([](QPointer<MCPSettings> self, MCPTools* tools, QUuid id) -> QCoro::Task<> {
        QString status = QStringLiteral("已更新工具列表。");
        bool listed = false;
        try {
            co_await tools->discover(id);
            listed = true;
        } catch (...) {
            status = async::describe(std::current_exception());
        }
        if (!self)
            co_return;
        // What the listing left out is named with it.
        if (const std::optional<QString> note = listed ? self->m_tools.listingNote(id) : std::nullopt)
            status += QLatin1Char('\n') + *note;
        self->m_working = false;
        self->m_status = status;
        self->sync();
    }(self, tools, server.id));
}

void MCPSettings::signInAgain()
{
    const std::optional<MCPServer> server = selected();
    const std::optional<CatalogPlugin> plugin = server ? CatalogPlugin::forServer(*server) : std::nullopt;
    // With nothing selected, or with a server that belongs to no catalog plugin, there is nothing
    // to sign in to.
    if (!plugin)
        return;
    m_working = true;
    m_status = QStringLiteral("正在连接…");
    sync();
    QPointer<MCPSettings> self(this);
    QPointer<MCPTools> tools(&m_tools);
    async::launch([](QPointer<MCPSettings> self, QPointer<MCPTools> tools, CatalogPlugin plugin) -> QCoro::Task<> {
        QString status = QStringLiteral("已连接。");
        try {
            // A registry that has gone takes the same path as a failed connection.
            if (!tools)
                throw Cancelled();
            co_await tools->connectPlugin(plugin, true);
        } catch (...) {
            status = async::describe(std::current_exception());
        }
        if (!self)
            co_return;
        self->m_working = false;
        self->m_status = status;
        self->sync();
    }(self, tools, *plugin));
}

void MCPSettings::chooseExecutable()
{
    if (!m_chooser)
        return;
    async::launch([](QPointer<MCPSettings> self, ExecutableChooser chooser) -> QCoro::Task<> {
        const std::optional<QUrl> chosen = co_await chooser(self);
        if (!self || !chosen)
            co_return;
        // Cancelling returned above and keeps the earlier program, whereas an empty URL clears it.
        self->m_executable = chosen->isEmpty() ? std::nullopt : chosen;
        self->sync();
    }(QPointer<MCPSettings>(this), m_chooser));
}

void MCPSettings::confirmDelete()
{
    // The pointer empties itself when the box is destroyed, so one question at most is open at a
    // time.
    if (m_alert)
        return;
    const DestructiveConfirmation alert{QStringLiteral("MCPSettingsDeleteAlert"), QStringLiteral("删除此 MCP 服务？"),
                                        QStringLiteral("删除此 MCP 服务？"), QString(), QStringLiteral("删除"), QString()};
    m_alert = alert.open(this, [this] { deleteSelected(); });
}

void MCPSettings::deleteSelected()
{
    // The selection is read when the answer comes, since it may have changed or other work may
    // have begun while the question was open.
    const std::optional<MCPServer> server = selected();
    if (!server || m_working)
        return;
    async::launch(runDelete(*server));
}

// Takes the server by value so that the coroutine keeps its own copy while the registry's list
// changes.
QCoro::Task<> MCPSettings::runDelete(MCPServer server)
{
    const QPointer<MCPSettings> self(this);
    const QPointer<MCPTools> tools(&m_tools);
    m_working = true;
    m_status = server.hasToken ? QStringLiteral("正在从钥匙串移除 MCP 令牌；如系统请求解锁钥匙串，请在弹出的窗口中解锁。")
                               : QString();
    sync();
    QString failure;
    try {
        co_await tools->remove(server);
    } catch (...) {
        failure = async::describe(std::current_exception());
    }
    if (!self || !tools)
        co_return;
    m_working = false;
    if (!failure.isEmpty()) {
        m_status = failure;
        sync();
        co_return;
    }
    const QList<MCPServer>& servers = m_tools.servers();
    // The first remaining server takes the deleted one's place; an empty registry loads an empty
    // entry.
    load(servers.isEmpty() ? std::nullopt : std::optional<MCPServer>(servers.first()));
}
