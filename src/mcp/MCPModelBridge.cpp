/*
 * Offers the registry's enabled MCP tools to the model as functions and carries out the calls it
 * makes. Listings come from the definition cache, and exposed() and exposedAs() filter them by the
 * server's enabled flag and stale tool names. perform() resolves the function name, asks for
 * approval unless access is full, checks availability, runs the call over a transport and turns
 * the result into bounded text. Availability is checked again once the client is there, since
 * waiting gives the registry time to change.
 */
#include "mcp/MCPModelBridge.h"

#include "mcp/MCPClient.h"
#include "mcp/MCPTools.h"

#include "base/Errors.h"
#include "base/Json.h"
#include "base/Text.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString kNotExposed = QStringLiteral("此 MCP 工具已停用或删除。");
const QString kToolChanged = QStringLiteral("此 MCP 工具的定义已变化或已移除，请刷新工具列表。");
constexpr qsizetype kResultCharacters = 24'000;

QString cutNote(qsizetype omitted)
{
    return QStringLiteral("\n[结果过长，已截断：省略了其后的 %1 个字符]").arg(omitted);
}

// The whole text when it fits kResultCharacters, else its beginning and a note
// of how much was left out, together within the bound.
QString cutResult(const QString& whole)
{
    const qsizetype total = text::graphemeCount(whole);
    if (total <= kResultCharacters)
        return whole;
    // The note for the whole count is at least as long as the one given.
    const qsizetype kept = kResultCharacters - text::graphemeCount(cutNote(total));
    // For 30,000 characters the note counts 28, so 23,972 are kept; the final note reports 6,028,
    // is one digit shorter, and the whole comes to 23,999.
    return text::graphemePrefix(whole, kept) + cutNote(total - kept);
}

QString resultText(const QJsonObject& result)
{
    QStringList parts;
    // Items that are not text, such as images, leave no trace in the result.
    for (const QJsonValue& item : result.value(QStringLiteral("content")).toArray()) {
        const QJsonObject object = item.toObject();
        if (object.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("text"))
            && object.value(QStringLiteral("text")).isString())
            parts.append(object.value(QStringLiteral("text")).toString());
    }
    // Added after the text even when the server sent the same data in both forms.
    const QJsonValue structured = result.value(QStringLiteral("structuredContent"));
    if (structured.isObject())
        parts.append(QString::fromUtf8(json::canonical(structured)));
    return cutResult(parts.join(QLatin1Char('\n')));
}

// Throws unless the stored server still offers a tool of this name.
void requireAvailable(const MCPTools& tools, const MCPServer& server, const QString& toolName, const CancellationToken& token)
{
    tools.check(server, true, token);
    const MCPServer* stored = tools.server(server.id);
    for (const auto& tool : stored->availableTools())
        if (tool.name == toolName)
            return;
    throw WorkspaceError(kToolChanged);
}

// The arguments are taken by value because the coroutine's frame must keep them across
// suspensions; only client is borrowed and has to outlive the call.
QCoro::Task<> callTool(QPointer<MCPTools> tools, MCPServer server, QString toolName, QJsonObject arguments,
                       CancellationToken token, std::shared_ptr<QJsonObject> out, MCPClient& client)
{
    if (!tools)
        throw Cancelled();
    // perform() has checked this before, but opening the transport may have suspended and the tool
    // may have gone since.
    requireAvailable(*tools, server, toolName, token);
    QJsonObject params;
    params.insert(QStringLiteral("name"), toolName);
    params.insert(QStringLiteral("arguments"), arguments);
    const QString method = QStringLiteral("tools/call");
    *out = co_await client.call(method, params);
}

}  // namespace

MCPModelBridge::MCPModelBridge(MCPTools& tools) : m_tools(tools) {}

QString MCPModelBridge::functionName(const QUuid& server, const QString& tool)
{
    // The cut counts bytes and may split a character, which is harmless because each byte outside
    // ASCII letters and digits becomes an underscore. The longest name is 4 + 22 + 1 + 20 = 47
    // characters.
    const QByteArray bytes = tool.toUtf8().left(22);
    QString sanitised;
    for (const char byte : bytes) {
        const bool alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        sanitised.append(alphanumeric ? QChar::fromLatin1(byte) : QLatin1Char('_'));
    }
    // The digest covers the server id and the full tool name, so "a.b" and "a-b", which both
    // sanitise to "a_b", still get different function names, as do equal tool names on two
    // servers.
    const QByteArray digest =
        QCryptographicHash::hash((json::idString(server) + QLatin1Char(':') + tool).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("mcp_") + sanitised + QLatin1Char('_') + QString::fromLatin1(digest.left(10).toHex());
}

QList<MCPModelBridge::Exposed> MCPModelBridge::exposed() const
{
    QList<Exposed> out;
    for (const auto& server : m_tools.servers()) {
        if (!server.enabled || server.tools.isEmpty())
            continue;
        const std::shared_ptr<const MCPDefinitionCache::Listing> listing = m_cache.of(server);
        // One index serves server.tools and the listing's arrays, so their order must agree. A
        // server without staleToolNames has all its tools exposed.
        for (qsizetype i = 0; i < server.tools.size(); ++i)
            if (!server.staleToolNames || !server.staleToolNames->contains(server.tools.at(i).name))
                out.append(Exposed{&server, listing, i});
    }
    return out;
}

std::optional<MCPModelBridge::Exposed> MCPModelBridge::exposedAs(const QString& function) const
{
    std::optional<Exposed> found;
    for (const auto& server : m_tools.servers()) {
        if (!server.enabled || server.tools.isEmpty())
            continue;
        const std::shared_ptr<const MCPDefinitionCache::Listing> listing = m_cache.of(server);
        // The hash lookup spares building the whole exposed list. The stale test must match the
        // one in exposed(), or a call could reach a tool that is not offered.
        const qsizetype index = listing->byFunction.value(function, -1);
        if (index >= 0 && (!server.staleToolNames || !server.staleToolNames->contains(server.tools.at(index).name)))
            found = Exposed{&server, listing, index};
    }
    return found;
}

void MCPModelBridge::prepare()
{
    m_cache.prepare(m_tools.servers(), QPointer<QObject>(&m_tools));
}

QJsonArray MCPModelBridge::definitions() const
{
    QJsonArray out;
    // A tool whose conversion gave no definition is left out here, though handles() and perform()
    // still accept its function name.
    for (const auto& entry : exposed())
        if (const std::optional<QJsonObject>& definition = entry.converted().definition)
            out.append(*definition);
    return out;
}

QSet<QString> MCPModelBridge::exposedNames() const
{
    QSet<QString> names;
    for (const auto& entry : exposed())
        if (entry.converted().definition)
            names.insert(entry.converted().function);
    return names;
}

std::optional<QJsonObject> MCPModelBridge::gatewayForm(const QJsonObject& definition) const
{
    const QJsonObject function = definition.value(u"function").toObject();
    const QString name = function.value(u"name").toString();
    // The prefix turns away other functions before any server is searched.
    if (!name.startsWith(u"mcp_"))
        return std::nullopt;
    // A definition of the listing kept now (the name holds the server and the
    // tool, the description their names and its text): comparing the schemas
    // too would cost what the kept form saves.
    const std::optional<Exposed> entry = exposedAs(name);
    if (!entry || !entry->converted().definition)
        return std::nullopt;
    const QJsonObject kept = entry->converted().definition->value(u"function").toObject();
    // A definition made from an earlier listing, with another description, gets no gateway form.
    if (kept.value(u"description") != function.value(u"description"))
        return std::nullopt;
    return entry->converted().gateway;
}

bool MCPModelBridge::handles(const QString& name) const
{
    return exposedAs(name).has_value();
}

bool MCPModelBridge::relevant(const QString& text) const
{
    const QString lower = text.toLower();
    static const QStringList keywords{
        QStringLiteral("mcp"),    QStringLiteral("插件"),     QStringLiteral("gmail"),   QStringLiteral("邮件"),
        QStringLiteral("邮箱"),   QStringLiteral("收件箱"),   QStringLiteral("发邮件"),  QStringLiteral("草稿箱"),
        QStringLiteral("slack"),  QStringLiteral("github"),   QStringLiteral("notion"),  QStringLiteral("linear"),
        QStringLiteral("drive"),  QStringLiteral("日历"),     QStringLiteral("calendar"), QStringLiteral("outlook"),
    };
    // Plain substring matching on lower-cased text: "GitHub" matches "github", and "driver"
    // matches "drive" too.
    for (const auto& keyword : keywords)
        if (lower.contains(keyword))
            return true;
    for (const auto& entry : exposed())
        if (lower.contains(entry.listing->lowerName) || lower.contains(entry.converted().lowerName))
            return true;
    return false;
}

// The registry owns this bridge: after a suspension, self guards every use of this.
QCoro::Task<QString> MCPModelBridge::perform(QString name, QJsonObject arguments, Access mode, ApproveCallback approve,
                                             CancellationToken token)
{
    const std::optional<Exposed> found = exposedAs(name);
    if (!found)
        throw WorkspaceError(kNotExposed);
    // Copied because the pointer is valid only until the registry changes, which can happen while
    // approval is awaited.
    const MCPServer server = *found->server;
    const QString toolName = found->function().name;

    QPointer<MCPTools> self(&m_tools);
    if (mode != Access::full) {
        const QString json = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Indented)).trimmed();
        QString target = server.endpoint.host();
        if (server.isLocal())
            target = server.endpoint.toLocalFile();
        const QString title = QStringLiteral("调用 MCP 工具「") + toolName + QStringLiteral("」");
        const QString detail = server.name + QStringLiteral(" · ") + target + QLatin1Char('\n') + json;
        const QString icon = QStringLiteral("wrench.and.screwdriver");
        // The outcome is not looked at, so a refusal has to arrive as an exception to stop the
        // call.
        co_await approve(title, detail, icon);
        if (!self)
            throw Cancelled();
    }
    // Checked after the approval, which may take long, and before a transport is asked for.
    requireAvailable(m_tools, server, toolName, token);

    // Shared ownership keeps the result alive for both this frame and the body, which fills it
    // while the transport is in use.
    auto result = std::make_shared<QJsonObject>();
    std::function<QCoro::Task<>(MCPClient&)> body = [self, server, toolName, arguments, token, result](MCPClient& client) {
        // The lambda is no coroutine itself: it copies its captures into callTool's frame, so the
        // task does not depend on the lambda's lifetime.
        return callTool(self, server, toolName, arguments, token, result, client);
    };
    co_await m_tools.withTransport(server, body, token);

    // From here on only locals are used, so self needs no further test.
    const QString text = resultText(*result);
    // The server's own error text goes into the exception, already cut to the result bound. A
    // missing or non-boolean isError counts as success.
    if (result->value(QStringLiteral("isError")) == QJsonValue(true))
        throw WorkspaceError(QStringLiteral("MCP 工具执行失败。\n") + text);
    if (text.isEmpty())
        co_return QStringLiteral("服务已返回，结果中没有文本或结构化数据。");
    co_return text;
}
