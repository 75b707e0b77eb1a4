// Sessions with a server: building the transport, the paged tool listing and discovery.
#include "mcp/MCPAuthorizationError.h"
#include "mcp/MCPStdioTransport.h"
#include "mcp/MCPTools.h"
#include "mcp/MCPTransport.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

namespace {

constexpr int kMaxTools = 512;
constexpr qsizetype kMaxSchemaBytes = 2'097'152;
// Bounds the cursors followed, which makes 65 pages at most with the first one.
constexpr int kMaxCursors = 64;

const QString kInvalidTool = QStringLiteral("服务返回了重复名称或无效工具定义。");

}  // namespace

QCoro::Task<QString> MCPTools::credential(MCPServer server)
{
    const QString item = m_keychain.read(server.id);
    // An unset browserGrant counts as a plain token, and the item is returned as stored.
    if (server.browserGrant != true)
        co_return item;
    co_return co_await grantCredential(server, item);
}

// Builds the client that fits the record, runs body between start() and stop(), and passes on the
// first failure only after the stop.
QCoro::Task<> MCPTools::withTransport(MCPServer server, std::function<QCoro::Task<>(MCPClient&)> body,
                                      CancellationToken token)
{
    std::unique_ptr<MCPClient> client;
    if (server.isLocal()) {
        client = std::make_unique<MCPStdioTransport>(server.endpoint.toLocalFile(), server.arguments.value_or(QStringList()),
                                                     stdioTimeoutMs, token);
    } else {
        QString bearer;
        if (server.hasToken) {
            try {
                bearer = co_await credential(server);
            } catch (const Cancelled&) {
                // Cancellation must reach the caller as it is and not be reported as an
                // authorization problem.
                throw;
            } catch (...) {
                // If the token was cancelled while the credential was failing, the cancellation
                // takes precedence over the error.
                token.throwIfCancelled();
                throw MCPAuthorizationError::credential(async::describe(std::current_exception()));
            }
        }
        // Reading or refreshing the credential can take a while. A record edited meanwhile stops
        // here, before its old endpoint is contacted with the secret.
        check(server, false, token);
        client = std::make_unique<MCPTransport>(server.endpoint, bearer, token);
    }

    // The client is stopped on every path; co_await cannot sit in a catch block.
    std::exception_ptr failure;
    try {
        co_await client->start();
        co_await body(*client);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after a failed start() as well as after body.
    co_await client->stop();
    if (failure)
        std::rethrow_exception(failure);
}

// Follows the cursors page by page and returns the complete list or throws: one invalid tool or an
// exceeded limit ends the listing without a partial result.
QCoro::Task<QList<MCPFunction>> MCPTools::fetchDefinitions(MCPClient& client, std::function<void()> validate)
{
    validate();
    QList<MCPFunction> result;
    QSet<QString> names;
    QSet<QString> cursors;
    qsizetype schemaBytes = 0;
    QJsonObject params;
    const QString listMethod = QStringLiteral("tools/list");
    while (true) {
        const QJsonObject page = co_await client.call(listMethod, params);
        const QJsonValue tools = page.value(QStringLiteral("tools"));
        // The page is checked as a whole before a tool is taken from it. A missing tools field is
        // not an array and fails too, while an empty array is a valid page.
        bool listed = tools.isArray();
        for (const QJsonValue& entry : tools.toArray())
            listed = listed && entry.isObject();
        if (!listed)
            throw WorkspaceError(QStringLiteral("服务没有返回工具列表。"));
        for (const QJsonValue& entry : tools.toArray()) {
            const QJsonObject tool = entry.toObject();
            const QJsonValue nameValue = tool.value(QStringLiteral("name"));
            const QString name = nameValue.toString();
            const qsizetype nameBytes = text::utf8Size(name);
            // The limit counts UTF-8 bytes, not characters. names lives across pages, so a name
            // repeated on a later page is caught as well.
            if (!nameValue.isString() || nameBytes < 1 || nameBytes > 256 || names.contains(name))
                throw WorkspaceError(kInvalidTool);
            const QJsonValue schemaValue = tool.value(QStringLiteral("inputSchema"));
            // The schema must state its type as "object"; one without a type is refused.
            if (!schemaValue.isObject()
                || schemaValue.toObject().value(QStringLiteral("type")) != QJsonValue(QStringLiteral("object")))
                throw WorkspaceError(kInvalidTool);
            const QByteArray schema = QJsonDocument(schemaValue.toObject()).toJson(QJsonDocument::Compact);
            // Counted in compact form and summed over all pages. Exactly 2,097,152 bytes still
            // pass, and the 513th tool fails whatever its size.
            schemaBytes += schema.size();
            if (result.size() >= kMaxTools || schemaBytes > kMaxSchemaBytes)
                throw WorkspaceError(QStringLiteral("此服务的工具列表超过客户端容量。"));
            names.insert(name);
            MCPFunction function;
            function.name = name;
            // A long description is shortened to 1200 graphemes and does not fail the listing; a
            // missing one becomes empty.
            function.description = text::graphemePrefix(tool.value(QStringLiteral("description")).toString(), 1200);
            function.schema = schema;
            result.append(function);
        }
        const QJsonValue cursorValue = page.value(QStringLiteral("nextCursor"));
        const QString cursor = cursorValue.toString();
        // A missing, non-string or empty cursor marks the last page.
        if (!cursorValue.isString() || cursor.isEmpty())
            co_return result;
        // A cursor seen before would lead round the same pages without end.
        if (cursors.size() >= kMaxCursors || cursors.contains(cursor))
            throw WorkspaceError(QStringLiteral("服务返回了无效的分页游标。"));
        cursors.insert(cursor);
        params = QJsonObject{{QStringLiteral("cursor"), cursor}};
        // Checked before each further request, so an edit or a cancellation ends a long listing
        // between two pages.
        validate();
    }
}

namespace {

// The session body of a discovery; a free function so its state lives in the frame.
QCoro::Task<> listInto(QPointer<MCPTools> tools, MCPServer record, CancellationToken token,
                       std::shared_ptr<QList<MCPFunction>> out, MCPClient& client)
{
    std::function<void()> validate = [tools, record, token] {
        if (!tools)
            throw Cancelled();
        tools->check(record, false, token);
    };
    *out = co_await MCPTools::fetchDefinitions(client, validate);
}

}  // namespace

QCoro::Task<> MCPTools::discover(QUuid id, CancellationToken token)
{
    const MCPServer* found = server(id);
    if (!found)
        throw WorkspaceError(QStringLiteral("服务已删除。"));
    // A copy, because the pointer from server() may not survive the session. Its revision is what
    // the later checks compare with.
    const MCPServer record = *found;
    QPointer<MCPTools> self(this);
    // Shared between this frame and the session body, which fills it; it is read only after the
    // session ended without an error.
    auto fetched = std::make_shared<QList<MCPFunction>>();
    std::function<QCoro::Task<>(MCPClient&)> body = [self, record, token, fetched](MCPClient& client) {
        return listInto(self, record, token, fetched, client);
    };
    co_await withTransport(record, body, token);
    if (!self)
        throw Cancelled();
    // Covers the time since the last page, including the stop of the client.
    check(record, false, token);
    for (auto& stored : m_servers) {
        if (stored.id == id) {
            // Replaces the old list as a whole, so tools the server no longer offers disappear.
            stored.tools = *fetched;
            stored.discovered = true;
            stored.staleToolNames.reset();
            stored.revision = QUuid::createUuid();
            persist();
            break;
        }
    }
}
