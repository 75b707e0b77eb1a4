#include "mcp/MCPToolListing.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "base/TextControls.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPWire.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {

constexpr int kMaxTools = 512;
constexpr qsizetype kMaxSchemaBytes = 2'097'152;
constexpr int kMaxCursors = 64;
// Names of skipped tools shown, and characters of each.
constexpr qsizetype kNamedSkips = 10;
constexpr qsizetype kShownNameCharacters = 60;

// A tool with a usable name not taken yet and an object schema.
bool validTool(const QJsonObject& tool, const QSet<QString>& names)
{
    const QJsonValue nameValue = tool.value(QStringLiteral("name"));
    const QString name = nameValue.toString();
    const qsizetype nameBytes = text::utf8Size(name);
    // A name with half a surrogate pair has no UTF-8 form: the model would
    // know it by the name of another tool.
    if (!nameValue.isString() || nameBytes < 1 || nameBytes > 256 || !name.isValidUtf16() || names.contains(name))
        return false;
    const QJsonValue schemaValue = tool.value(QStringLiteral("inputSchema"));
    return schemaValue.isObject()
           && schemaValue.toObject().value(QStringLiteral("type")) == QJsonValue(QStringLiteral("object"));
}

QString shownName(const QJsonObject& tool, qsizetype place)
{
    const QString name = tool.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        return QStringLiteral("第 %1 个工具").arg(place);
    QString shown = text::escapedLayoutControls(text::graphemePrefix(name, kShownNameCharacters));
    if (text::graphemeCount(name) > kShownNameCharacters)
        shown += QStringLiteral("…");
    return QStringLiteral("「") + shown + QStringLiteral("」");
}

}  // namespace

namespace MCPToolListing {

std::optional<QString> Listing::note() const
{
    QStringList parts;
    if (!skipped.isEmpty()) {
        QString named = skipped.join(QStringLiteral("、"));
        if (skippedCount > skipped.size())
            named += QStringLiteral(" 等 %1 个").arg(skippedCount);
        parts.append(QStringLiteral("已跳过无效的工具定义：") + named + QStringLiteral("。"));
    }
    if (cut)
        parts.append(QStringLiteral("此服务的工具列表超过客户端容量，只载入了前 %1 个工具。").arg(tools.size()));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('\n'));
}

namespace {

// A listing under way across its pages.
struct Progress {
    Listing listing;
    QSet<QString> names;
    qsizetype schemaBytes = 0;
    qsizetype place = 0;
};

// Takes a page's tools in order until the listing goes past the bound (then cut is set).
void take(Progress& progress, const QJsonArray& tools)
{
    Listing& result = progress.listing;
    for (const QJsonValue& entry : tools) {
        ++progress.place;
        const QJsonObject tool = entry.toObject();
        if (!entry.isObject() || !validTool(tool, progress.names)) {
            // A page may hold a million of them: only those the note names are kept.
            if (result.skipped.size() < kNamedSkips)
                result.skipped.append(shownName(tool, progress.place));
            ++result.skippedCount;
            continue;
        }
        const QByteArray schema =
            QJsonDocument(tool.value(QStringLiteral("inputSchema")).toObject()).toJson(QJsonDocument::Compact);
        if (result.tools.size() >= kMaxTools || progress.schemaBytes + schema.size() > kMaxSchemaBytes) {
            result.cut = true;
            return;
        }
        progress.schemaBytes += schema.size();
        MCPFunction function;
        function.name = tool.value(QStringLiteral("name")).toString();
        function.description = text::graphemePrefix(tool.value(QStringLiteral("description")).toString(), 1200);
        function.schema = schema;
        progress.names.insert(function.name);
        result.tools.append(function);
    }
}

}  // namespace

QCoro::Task<Listing> fetch(MCPClient& client, std::function<void()> validate)
{
    validate();
    auto progress = std::make_shared<Progress>();
    QSet<QString> cursors;
    QJsonObject params;
    const QString listMethod = QStringLiteral("tools/list");
    while (true) {
        const QJsonObject page = co_await client.call(listMethod, params);
        const QJsonValue tools = page.value(QStringLiteral("tools"));
        if (!tools.isArray())
            throw WorkspaceError(QStringLiteral("服务没有返回工具列表。"));
        // A page of up to 2 MiB may hold a million entries: they are looked at on a worker.
        co_await QtConcurrent::run(&mcpwire::workers(), [progress, tools = tools.toArray()] { take(*progress, tools); });
        if (progress->listing.cut)
            co_return std::move(progress->listing);
        const QJsonValue cursorValue = page.value(QStringLiteral("nextCursor"));
        const QString cursor = cursorValue.toString();
        if (!cursorValue.isString() || cursor.isEmpty())
            co_return std::move(progress->listing);
        if (cursors.size() >= kMaxCursors || cursors.contains(cursor))
            throw WorkspaceError(QStringLiteral("服务返回了无效的分页游标。"));
        cursors.insert(cursor);
        params = QJsonObject{{QStringLiteral("cursor"), cursor}};
        validate();
    }
}

}  // namespace MCPToolListing
