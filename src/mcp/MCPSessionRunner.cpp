/*
 * Runs a piece of work against one server: run() registers a cancellable session, session() picks
 * and drives the transport, and credential() supplies the bearer for remote servers. A suspension
 * may outlive the registry that owns the runner, so a QPointer is checked before members are used
 * again. m_live is shared between run(), which adds and removes its own token, and endSessions(),
 * which cancels the tokens of one server.
 */
#include "mcp/MCPSessionRunner.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "mcp/MCPAuthorizationError.h"
#include "mcp/MCPGrantRefresh.h"
#include "mcp/MCPKeychain.h"
#include "mcp/MCPStdioTransport.h"
#include "mcp/MCPTools.h"
#include "mcp/MCPTransport.h"

#include <QPointer>

MCPSessionRunner::MCPSessionRunner(MCPTools& tools, MCPKeychain& keychain, MCPGrantRefresh& grants)
    : m_tools(tools), m_keychain(keychain), m_grants(grants)
{
}

QCoro::Task<QString> MCPSessionRunner::credential(MCPServer server)
{
    // The registry owns this runner: it may be gone when the read comes back.
    const QPointer<MCPTools> self(&m_tools);
    // Taken before the read suspends, so the grant refresh gets the change count as it stood
    // before the item was read.
    const quint64 changes = m_keychain.changes(server.id);
    const QString item = co_await m_keychain.read(server.id);
    if (!self)
        throw Cancelled();
    // browserGrant is optional: with no value or with false, the stored item itself is the bearer.
    if (server.browserGrant != true)
        co_return item;
    co_return co_await m_grants.credential(server, item, changes);
}

void MCPSessionRunner::endSessions(const QUuid& server)
{
    // Cancelling wakes the sessions later; each takes its own entry out.
    for (const CancellationToken& session : m_live.values(server))
        session.cancel();
}

QCoro::Task<> MCPSessionRunner::run(MCPServer server, std::function<QCoro::Task<>(MCPClient&)> body,
                                    CancellationToken caller)
{
    const QPointer<MCPTools> owner(&m_tools);
    const QUuid id = server.id;
    // The child token lets endSessions() cancel this session and leave the caller's token alone;
    // the check after the session relies on that difference.
    const CancellationToken token = caller.child();
    m_live.insert(id, token);
    std::exception_ptr failure;
    try {
        co_await session(std::move(server), std::move(body), token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!owner)
        throw Cancelled();
    // Removes by key and value, since other sessions with the same server may be under way.
    m_live.remove(id, token);
    // Ended by the server's removal, not by the caller.
    if (failure && token.isCancelled() && !caller.isCancelled() && !m_tools.server(id))
        throw WorkspaceError(QStringLiteral("服务已删除。"));
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> MCPSessionRunner::session(MCPServer server, std::function<QCoro::Task<>(MCPClient&)> body,
                                        CancellationToken token)
{
    std::unique_ptr<MCPClient> client;
    if (server.isLocal()) {
        client = std::make_unique<MCPStdioTransport>(server.endpoint.toLocalFile(), server.arguments.value_or(QStringList()),
                                                     MCPTools::stdioTimeoutMs, token);
    } else {
        const QPointer<MCPTools> self(&m_tools);
        QString bearer;
        if (server.hasToken) {
            try {
                bearer = co_await credential(server);
            } catch (const Cancelled&) {
                throw;
            } catch (...) {
                // After a cancellation the failed read is not reported as an authorization error.
                token.throwIfCancelled();
                throw MCPAuthorizationError::credential(async::describe(std::current_exception()));
            }
        }
        if (!self)
            throw Cancelled();
        // Reading the credential may have suspended, so the record is checked with the registry
        // again before anything connects with it.
        m_tools.check(server, false, token);
        client = std::make_unique<MCPTransport>(server.endpoint, bearer, token);
    }

    // The client is stopped on every path; co_await cannot sit in a catch block.
    std::exception_ptr failure;
    // start() is inside the try, so a handshake that fails halfway still reaches stop().
    try {
        co_await client->start();
        co_await body(*client);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await client->stop();
    if (failure)
        std::rethrow_exception(failure);
}
