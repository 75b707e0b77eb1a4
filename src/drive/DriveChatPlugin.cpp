#include "drive/DriveChatPlugin.h"

#include "base/Errors.h"
#include "base/Json.h"
#include "base/Text.h"
#include "drive/DriveLibraryAccount.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QUuid>

bool DriveChatPlugin::enabled() const
{
    return m_defaults.boolean(enabledKey).value_or(true);
}

QJsonObject DriveChatPlugin::definition()
{
    const QJsonObject properties{
        {"query", QJsonObject{{"type", "string"}, {"description", QStringLiteral("文件名称关键词。空字符串用于列出文件。")}}},
        {"shared", QJsonObject{{"type", "boolean"}, {"description", QStringLiteral("仅限与用户共享的文件。")}}},
    };
    const QJsonObject parameters{
        {"type", "object"}, {"properties", properties}, {"required", QJsonArray{"query"}}, {"additionalProperties", false}};
    return {{"type", "function"},
            {"function", QJsonObject{{"name", name},
                                     {"description", QStringLiteral("在已连接的 Google Drive 中按文件名称查找，返回文件名、类型和链接。可选只搜索与用户共享的条目。")},
                                     {"parameters", parameters}}}};
}

std::optional<QJsonObject> DriveChatPlugin::definitionIfEnabled() const
{
    if (m_account.connected() && enabled())
        return definition();
    return std::nullopt;
}

void DriveChatPlugin::checkConnection(const QUuid& start, const CancellationToken& cancel) const
{
    cancel.throwIfCancelled();
    if (!m_account.connected() || !enabled() || m_account.revision() != start)
        throw WorkspaceError(QStringLiteral("Google Drive 连接已更改或已停用。"));
}

QCoro::Task<QString> DriveChatPlugin::perform(QJsonObject arguments, Access mode, Approve approve,
                                             CancellationToken cancel) const
{
    const QUuid start = m_account.revision();
    checkConnection(start, cancel);
    const QJsonValue queryValue = arguments.value(QStringLiteral("query"));
    if (!queryValue.isString() || text::graphemeCount(queryValue.toString()) > 1024)
        throw WorkspaceError(QStringLiteral("请输入不超过 1024 个字符的文件名关键词。"));
    const QString query = queryValue.toString();
    const QJsonValue sharedValue = arguments.value(QStringLiteral("shared"));
    const bool shared = sharedValue.isBool() && sharedValue.toBool();
    if (mode != Access::full) {
        const QString target = QStringLiteral("Google Drive · ") + (shared ? QStringLiteral("与我共享的文件") : QStringLiteral("可访问的文件")) +
            u'\n' + (query.isEmpty() ? QStringLiteral("列出文件") : query);
        co_await approve(QStringLiteral("搜索 Google Drive 并将结果发送给模型"), target, QStringLiteral("magnifyingglass"));
    }
    checkConnection(start, cancel);
    const QUuid requestRevision = m_account.revision();
    const DriveLibraryAPI api = m_account.api();
    const QString token = co_await m_account.access();
    const DriveLibraryPage page = co_await api.list(token, query, shared, std::nullopt, std::nullopt, cancel);
    if (m_account.revision() != requestRevision)
        throw Cancelled();
    checkConnection(start, cancel);
    QJsonArray files;
    for (const DriveLibraryFile& file : page.files.mid(0, 50)) {
        const std::optional<QUrl> url = file.webURL();
        files.append(QJsonObject{{"id", file.id},
                                 {"name", file.name},
                                 {"type", file.mimeType},
                                 {"url", url ? url->toString(QUrl::FullyEncoded) : QString()}});
    }
    const QJsonObject result{{"files", files}, {"more", page.nextPageToken.has_value()}};
    co_return QString::fromUtf8(json::canonical(result));
}
