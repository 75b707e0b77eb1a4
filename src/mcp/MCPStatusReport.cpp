/*
 * Builds the two texts about configured servers. configuration() reads stored records only, while
 * connection() walks the enabled servers one after another and has checkLine() open a session,
 * list the tools and compare them with the stored ones. That comparison also has a lasting effect:
 * names of changed or removed tools go into the stored staleToolNames, which availableTools() then
 * leaves out. A failed server becomes a line of the report, and a cancellation ends the whole
 * report.
 */
#include "mcp/MCPStatusReport.h"

#include "mcp/MCPAuthorizationError.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPTools.h"
#include "mcp/MCPToolListing.h"

#include "base/Async.h"
#include "base/Errors.h"

#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

namespace {

const QString kEmpty = QStringLiteral("没有配置 MCP 服务。可在「技能与插件」中添加服务。");

// A discovered value decides even against the tool list: true with no tools still counts as
// imported. Records without the value count as imported once they hold a tool.
bool isImported(const MCPServer& server)
{
    if (server.discovered)
        return *server.discovered;
    return !server.tools.isEmpty();
}

bool sameSchema(const QByteArray& a, const QByteArray& b)
{
    // Equal bytes settle it without parsing. Other texts are parsed, since a difference in spacing
    // or key order alone is no change.
    if (a == b)
        return true;
    const QJsonDocument left = QJsonDocument::fromJson(a);
    const QJsonDocument right = QJsonDocument::fromJson(b);
    // Two texts that are both not JSON objects count as the same; just one of them being an object
    // counts as a change.
    if (!left.isObject() && !right.isObject())
        return true;
    if (!left.isObject() || !right.isObject())
        return false;
    // Objects are kept with sorted keys, so writing them again compares them key-order free.
    return left.toJson(QJsonDocument::Compact) == right.toJson(QJsonDocument::Compact);
}

QString describe(const QString& label, QStringList names)
{
    // Sorted so that the four names shown do not depend on the order the server lists them in;
    // names is a copy, so the caller's list keeps its order.
    std::sort(names.begin(), names.end());
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < 4; ++i) {
        QString name = names.at(i);
        // A line break inside a name would split the report, which gives each server one line.
        for (QChar& ch : name)
            if (ch.category() == QChar::Other_Control)
                ch = QLatin1Char(' ');
        shown.append(name);
    }
    // arg() applies to the literal alone, so a %1 inside a tool name stays as it is. Six names
    // give the count 6, the first four names and then the mark for more.
    QString text = label + QStringLiteral(" %1 个（").arg(names.size()) + shown.join(QStringLiteral("、"));
    if (names.size() >= 5)
        text += QStringLiteral(" 等");
    return text + QStringLiteral("）");
}

// Takes its state by value because the coroutine may outlast the lambda that starts it. Only
// client is borrowed, and it has to live until the listing ends. The body of a session returns
// nothing, so the tools leave through out.
QCoro::Task<> listLive(QPointer<MCPTools> tools, MCPServer server, CancellationToken token,
                       std::shared_ptr<QList<MCPFunction>> out, MCPClient& client)
{
    // fetch() calls this before the first page and again before each further one, so a listing can
    // end between pages.
    std::function<void()> validate = [tools, server, token] {
        if (!tools)
            throw Cancelled();
        tools->check(server, true, token);
    };
    *out = (co_await MCPToolListing::fetch(client, validate)).tools;
}

}  // namespace

MCPStatusReport::MCPStatusReport(MCPTools& tools) : m_tools(tools) {}

QString MCPStatusReport::configuration(const QList<MCPServer>& servers)
{
    if (servers.isEmpty())
        return kEmpty;
    QStringList lines;
    for (const auto& server : servers) {
        QString line = server.name + QStringLiteral(" · ")
            + (server.enabled ? QStringLiteral("启用") : QStringLiteral("停用")) + QStringLiteral(" · ");
        // For a disabled server with five stored tools the counts are 5 and 0, as availableTools()
        // is empty then.
        if (isImported(server))
            line += QStringLiteral("已导入 %1 个工具，其中 %2 个可提供给对话")
                        .arg(server.tools.size())
                        .arg(server.availableTools().size());
        else
            line += QStringLiteral("尚未发现工具，当前对话没有此服务的工具");
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n发送「检查 MCP 连接」可查看实时结果。");
}

// The registry owns this object: after a suspension, self guards every use of this.
QCoro::Task<QString> MCPStatusReport::checkLine(MCPServer server, CancellationToken token)
{
    QPointer<MCPTools> self(&m_tools);
    auto live = std::make_shared<QList<MCPFunction>>();
    std::function<QCoro::Task<>(MCPClient&)> body = [self, server, token, live](MCPClient& client) {
        return listLive(self, server, token, live, client);
    };
    QCoro::Task<> session = m_tools.withTransport(server, body, token);
    try {
        co_await session;
        if (!self)
            throw Cancelled();
        // The last check inside the listing came before its last page was requested, so the record
        // is checked once more before it is compared.
        m_tools.check(server, true, token);
    } catch (const Cancelled&) {
        throw;
    } catch (const MCPAuthorizationError& error) {
        // A cancelled session may surface as another error, so the token is asked before the
        // failure is written up as the server's.
        token.throwIfCancelled();
        co_return server.name + QStringLiteral(" · 授权未通过，未能验证工具。") + error.message();
    } catch (...) {
        token.throwIfCancelled();
        co_return server.name + QStringLiteral(" · 连接检查失败，未能验证工具。")
            + async::describe(std::current_exception());
    }

    // The listing refuses a name it has already taken, so no entry here overwrites another.
    QHash<QString, MCPFunction> byName;
    for (const auto& tool : *live)
        byName.insert(tool.name, tool);
    QStringList removed;
    QStringList changed;
    QSet<QString> storedNames;
    for (const auto& tool : server.tools) {
        storedNames.insert(tool.name);
        const auto it = byName.constFind(tool.name);
        if (it == byName.constEnd())
            removed.append(tool.name);
        else if (it->description != tool.description || !sameSchema(it->schema, tool.schema))
            changed.append(tool.name);
    }
    QStringList notImported;
    for (const auto& tool : *live)
        if (!storedNames.contains(tool.name))
            notImported.append(tool.name);
    // Stored a, b, c, d against live a, a changed b and a new e: b is changed, c and d are
    // removed, e is not imported, and 4 - 1 - 2 leaves 1 consistent.
    const qsizetype consistent = storedNames.size() - changed.size() - removed.size();

    QStringList heldBack = changed + removed;
    std::sort(heldBack.begin(), heldBack.end());
    const QStringList current = server.staleToolNames.value_or(QStringList());
    // Compared as sets, with no value equal to an empty list, so the stored record is amended only
    // when the held-back names differ.
    if (QSet<QString>(current.begin(), current.end()) != QSet<QString>(heldBack.begin(), heldBack.end())) {
        // Changes the registry's record, as server is only a copy. With nothing held back the
        // value is cleared, which makes all stored tools of an enabled server available again.
        m_tools.amend(server.id, [&heldBack](MCPServer& stored) {
            stored.staleToolNames = heldBack.isEmpty() ? std::nullopt : std::optional<QStringList>(heldBack);
        });
    }

    QStringList parts;
    parts.append(QStringLiteral("实时发现 %1 个工具").arg(live->size()));
    parts.append(QStringLiteral("%1 个已导入且与服务一致，可提供给对话").arg(consistent));
    if (!notImported.isEmpty())
        parts.append(describe(QStringLiteral("尚未导入"), notImported));
    // When there are tools to import, the part before this one already says so.
    if (!isImported(server) && notImported.isEmpty())
        parts.append(QStringLiteral("此服务尚未导入过工具"));
    if (!changed.isEmpty())
        parts.append(describe(QStringLiteral("描述或参数已变化，暂停提供"), changed));
    if (!removed.isEmpty())
        parts.append(describe(QStringLiteral("服务已移除，暂停提供"), removed));
    if (!notImported.isEmpty() || !heldBack.isEmpty())
        parts.append(QStringLiteral("可在设置中刷新工具"));
    co_return server.name + QStringLiteral(" · ") + parts.join(QStringLiteral("；")) + QStringLiteral("。");
}

QCoro::Task<QString> MCPStatusReport::connection(CancellationToken token)
{
    if (m_tools.servers().isEmpty())
        co_return kEmpty;
    QPointer<MCPTools> self(&m_tools);
    // A copy is walked, since the registry's own list may change or go away while a check is
    // suspended.
    const QList<MCPServer> servers = m_tools.servers();
    QStringList lines;
    for (const auto& server : servers) {
        token.throwIfCancelled();
        // checkLine() uses m_tools from its first line, so the registry must still be there before
        // each call.
        if (!self)
            throw Cancelled();
        if (!server.enabled) {
            lines.append(server.name + QStringLiteral(" · 已停用，未检查"));
            continue;
        }
        // A server edited meanwhile fails its own line through the guard.
        lines.append(co_await checkLine(server, token));
    }
    co_return lines.join(QLatin1Char('\n')) + QStringLiteral("\n本次仅握手并读取工具列表，没有执行业务工具。");
}
