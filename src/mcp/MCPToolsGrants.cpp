/*
 * Turns a stored browser sign-in grant into an access token and renews it when it is close to
 * expiry. grantCredential() returns the stored token while it lasts, and otherwise joins the
 * refresh kept for that server in m_refreshes or launches runGrantRefresh(). The result or the
 * error is put into the shared GrantRefresh before settle() wakes the callers waiting in
 * outcome().
 */
#include "mcp/MCPTools.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/OneShotWait.h"
#include "mcp/PluginOAuth.h"

#include <QPointer>

// One running refresh of a server's grant, shared by every connection that
// needs the server meanwhile.
struct MCPTools::GrantRefresh {
    // Callers share a refresh only while the record has this revision; after an edit a new one is
    // started.
    QUuid revision;
    bool done = false;
    QString access;
    std::exception_ptr error;
    QList<OneShotWait<bool>> waiters;

    // Holds the state by shared_ptr, so it outlives its removal from m_refreshes while callers
    // still wait.
    static QCoro::Task<QString> outcome(std::shared_ptr<GrantRefresh> self)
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
        // Set before anyone is woken, so a later caller reads the result at once and does not join
        // a list already served.
        done = true;
        for (OneShotWait<bool>& wait : waiters)
            wait.complete(true);
        waiters.clear();
    }
};

QCoro::Task<QString> MCPTools::grantCredential(MCPServer server, QString item)
{
    const DriveGrant grant = DriveGrant::decode(item.toUtf8());
    const std::optional<CatalogPlugin> plugin = CatalogPlugin::forServer(server);
    if (!plugin || grant.plugin != plugin->id)
        throw WorkspaceError(QStringLiteral("插件授权与此连接不匹配，请重新登录。"));
    // With 61 seconds left the stored token is used, with 60 it is refreshed.
    if (Clock::current().now().secsTo(grant.expires) > grantMarginSeconds)
        co_return grant.access;

    const MCPServer* stored = this->server(server.id);
    const QUuid revision = stored ? stored->revision : server.revision;
    std::shared_ptr<GrantRefresh> refresh = m_refreshes.value(server.id);
    if (!refresh || refresh->revision != revision) {
        refresh = std::make_shared<GrantRefresh>();
        refresh->revision = revision;
        // Registered before the launch, so a second caller finds this refresh and does not spend
        // the same grant again.
        m_refreshes.insert(server.id, refresh);
        MCPServer current = stored ? *stored : server;
        async::launch(runGrantRefresh(refresh, current, grant));
    }
    const QPointer<MCPTools> self(this);
    std::exception_ptr failure;
    QString access;
    try {
        access = co_await GrantRefresh::outcome(refresh);
    } catch (...) {
        failure = std::current_exception();
    }
    // Another caller may have put in a refresh for a newer revision meanwhile; that one must stay.
    if (self && m_refreshes.value(server.id) == refresh)
        m_refreshes.remove(server.id);
    if (failure)
        std::rethrow_exception(failure);
    co_return access;
}

QCoro::Task<> MCPTools::runGrantRefresh(std::shared_ptr<GrantRefresh> refresh, MCPServer server, DriveGrant grant)
{
    const QPointer<MCPTools> self(this);
    const QString plugin = grant.plugin.value_or(QString());
    try {
        // Copied, since the hooks may be replaced or destroyed during the wait.
        const auto hook = m_hooks.refresh;
        DriveGrant renewed = hook ? co_await hook(grant, plugin)
                                  : co_await PluginOAuth::refreshed(grant, plugin, PluginOAuth::Settings{});
        if (!self)
            throw Cancelled();
        // A rotated refresh token leaves the stored one dead: keep the new
        // grant while the entry still points at the same endpoint with a grant,
        // even when its revision moved on.
        const MCPServer* stored = this->server(server.id);
        if (stored && stored->endpoint == server.endpoint && stored->browserGrant == true)
            m_keychain.store(QString::fromUtf8(renewed.encoded()), server.id);
        // Comes after the store: on a changed record the callers get an error, yet the renewed
        // grant is kept.
        check(server, false, CancellationToken::none());
        refresh->access = renewed.access;
    } catch (...) {
        // Nothing may escape before settle(), or the waiting callers would never resume.
        refresh->error = std::current_exception();
    }
    refresh->settle();
}
