/*
 * Lists the settings pages with their titles and search words, and filters them by a query.
 * SettingsCenterState::matches() tests each page in list order, and changeQuery() uses the result
 * to move the chosen page.
 */
#include "ui/settings/SettingsPage.h"

#include "base/Text.h"

namespace settingspage {

// This order is also the order of the search results, so it decides which page changeQuery() takes
// first. A new page must be added here to be listed.
QList<SettingsPage> allCases()
{
    return {SettingsPage::general, SettingsPage::skins, SettingsPage::connections,
            SettingsPage::access, SettingsPage::extensions, SettingsPage::archive};
}

QString title(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general: return QStringLiteral("通用");
    case SettingsPage::skins: return QStringLiteral("外观与皮肤");
    case SettingsPage::connections: return QStringLiteral("模型与连接");
    case SettingsPage::access: return QStringLiteral("操作权限");
    case SettingsPage::extensions: return QStringLiteral("MCP 与扩展");
    case SettingsPage::archive: return QStringLiteral("已归档对话");
    }
    return {};
}

QString keywords(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general:
        return QStringLiteral("界面布局 日常协作 软件工程 输入框 快捷键 回车 排队 立即插话 执行权限 Enter");
    case SettingsPage::skins: return QStringLiteral("主题 壁纸");
    case SettingsPage::connections: return QStringLiteral("接口 协议 密钥 额度 余额 网关 API");
    case SettingsPage::access: return QStringLiteral("本机 系统权限 完全访问");
    case SettingsPage::extensions: return QStringLiteral("Chrome 插件 工具服务");
    case SettingsPage::archive: return QStringLiteral("历史 恢复");
    }
    return {};
}

bool matches(SettingsPage page, const QString& query)
{
    const QString trimmed = text::trimmed(query);
    if (trimmed.isEmpty())
        return true;
    const QString haystack = title(page) + QLatin1Char(' ') + keywords(page);
    // "mcp" finds only the extensions page, through its title "MCP 与扩展".
    return haystack.contains(trimmed, Qt::CaseInsensitive);
}

}  // namespace settingspage

QList<SettingsPage> SettingsCenterState::matches() const
{
    QList<SettingsPage> out;
    for (SettingsPage page : settingspage::allCases())
        if (settingspage::matches(page, query))
            out.append(page);
    return out;
}

void SettingsCenterState::changeQuery(const QString& text)
{
    query = text;
    const QList<SettingsPage> found = matches();
    // From general, the query "主题" matches only skins and moves there. A query without matches
    // leaves the page alone, so clearing it shows the same page again.
    if (!found.contains(page) && !found.isEmpty())
        page = found.first();
}
