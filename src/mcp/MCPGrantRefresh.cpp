/*
 * Supplies the access token of a server's stored grant and renews the grant when little time is
 * left. credential tries the grant it was given, then the last renewed one, and otherwise joins or
 * starts a refresh. run performs that refresh, writes the new grant to the keychain and settles
 * the shared Running record, which wakes the waiting callers with one token or one error. Owners
 * can vanish during any suspension, so the code checks a QPointer before it touches members again.
 */
#include "mcp/MCPGrantRefresh.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/OneShotWait.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/MCPKeychain.h"
#include "mcp/PluginOAuth.h"

#include <QPointer>

// One running refresh of a server's grant, shared by every connection that
// needs the server meanwhile.
struct MCPGrantRefresh::Running {
    // The entry's revision the refresh was started for; a caller with another revision does not
    // join it.
    QUuid revision;
    bool done = false;
    QString access;
    std::exception_ptr error;
    QList<OneShotWait<bool>> waiters;

    // Static, with the record passed by value: the coroutine keeps it alive while it waits, even
    // after the map has let go of it.
    static QCoro::Task<QString> outcome(std::shared_ptr<Running> self)
    {
        if (!self->done) {
            OneShotWait<bool> wait;
            self->waiters.append(wait);
            co_await wait.wait();
        }
        if (self->error)
            std::rethrow_exception(self->error);
        QString copy = self->access;
        co_return copy;
    }
    void settle()
    {
        // Set before the waiters wake, so a caller that asks later skips the wait and reads the
        // result directly.
        done = true;
        for (OneShotWait<bool>& wait : waiters)
            wait.complete(true);
        waiters.clear();
    }
};

MCPGrantRefresh::MCPGrantRefresh(MCPTools& tools, MCPKeychain& keychain, const MCPTools::PluginHooks& hooks)
    : m_tools(tools), m_keychain(keychain), m_hooks(hooks)
{
}

MCPGrantRefresh::~MCPGrantRefresh() = default;

// The registry owns this object: after a suspension, self guards every use of this.
QCoro::Task<QString> MCPGrantRefresh::credential(MCPServer server, QString item, quint64 changes)
{
    const DriveGrant grant = DriveGrant::decode(item.toUtf8());
    const std::optional<CatalogPlugin> plugin = CatalogPlugin::forServer(server);
    if (!plugin || grant.plugin != plugin->id)
        throw WorkspaceError(QStringLiteral("插件授权与此连接不匹配，请重新登录。"));
    // A grant with exactly the margin left already counts as due.
    if (Clock::current().now().secsTo(grant.expires) > MCPTools::grantMarginSeconds)
        co_return grant.access;

    const MCPServer* stored = m_tools.server(server.id);
    const QUuid revision = stored ? stored->revision : server.revision;
    if (const auto renewed = m_renewed.constFind(server.id); renewed != m_renewed.cend() && renewed->revision == revision &&
        Clock::current().now().secsTo(renewed->grant.expires) > MCPTools::grantMarginSeconds)
        co_return renewed->grant.access;
    std::shared_ptr<Running> refresh = m_running.value(server.id);
    // A refresh for another revision is replaced in the map, but callers already waiting on it
    // hold their own pointer and still get its outcome.
    if (!refresh || refresh->revision != revision) {
        refresh = std::make_shared<Running>();
        refresh->revision = revision;
        m_running.insert(server.id, refresh);
        MCPServer current = stored ? *stored : server;
        async::launch(run(refresh, current, grant, changes));
    }
    const QPointer<MCPTools> self(&m_tools);
    // The failure is held back so that the map is tidied after success and failure alike.
    std::exception_ptr failure;
    QString access;
    try {
        access = co_await Running::outcome(refresh);
    } catch (...) {
        failure = std::current_exception();
    }
    // Another caller may have put a newer refresh in this place, so only the one awaited here is
    // removed.
    if (self && m_running.value(server.id) == refresh)
        m_running.remove(server.id);
    if (failure)
        std::rethrow_exception(failure);
    co_return access;
}

QCoro::Task<> MCPGrantRefresh::run(std::shared_ptr<Running> refresh, MCPServer server, DriveGrant grant,
                                   quint64 changes)
{
    const QPointer<MCPTools> self(&m_tools);
    const QString plugin = grant.plugin.value_or(QString());
    try {
        // A copy, so the callable lasts through the suspension even if its owner is destroyed.
        const auto hook = m_hooks.refresh;
        DriveGrant renewed = hook ? co_await hook(grant, plugin)
                                  : co_await PluginOAuth::refreshed(grant, plugin, PluginOAuth::Settings{});
        if (!self)
            throw Cancelled();
        // A rotated refresh token leaves the stored one dead: keep the new
        // grant while the entry still points at the same endpoint with a grant,
        // even when its revision moved on, unless the item was written or
        // removed since it was read (a removal or a new sign-in wins).
        const MCPServer* stored = m_tools.server(server.id);
        if (stored && stored->endpoint == server.endpoint && stored->browserGrant == true &&
            m_keychain.changes(server.id) == changes) {
            // Read before the keychain write suspends, because the entry behind stored may be gone
            // or changed afterwards.
            const QUuid revision = stored->revision;
            co_await m_keychain.store(QString::fromUtf8(renewed.encoded()), server.id);
            if (!self)
                throw Cancelled();
            m_renewed.insert(server.id, Renewed{revision, renewed});
        }
        m_tools.check(server, false, CancellationToken::none());
        refresh->access = renewed.access;
    } catch (...) {
        refresh->error = std::current_exception();
    }
    // Reached after success and failure alike; without it the waiting callers would never resume.
    refresh->settle();
}
