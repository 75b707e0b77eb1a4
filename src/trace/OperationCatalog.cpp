#include "trace/OperationCatalog.h"

#include "base/IcuRegex.h"
#include "base/Text.h"
#include "trace/SecretPattern.h"

#include <QHash>
#include <QUrl>

#include <unicode/uchar.h>

namespace operationcatalog {

namespace {

const QHash<QString, Entry>& table()
{
    static const QHash<QString, Entry> entries = [] {
        QHash<QString, Entry> t;
        auto add = [&t](std::initializer_list<const char*> names, const char* action, const char* icon) {
            for (const char* name : names)
                t.insert(QString::fromUtf8(name), Entry{QString::fromUtf8(action), QString::fromUtf8(icon)});
        };
        add({"web_search"}, "联网检索", "magnifyingglass");
        add({"fetch_webpage"}, "读取网页摘要", "globe");
        add({"query_weather"}, "查询实时天气", "cloud.sun");
        add({"save_text", "save_workbook", "save_document", "write_text_file"}, "生成文件", "doc.text");
        add({"edit_text_file"}, "修改文件片段", "pencil");
        add({"read_text_file", "read_multiple_files"}, "读取文件", "doc.text.magnifyingglass");
        add({"list_directory"}, "查看目录", "folder");
        add({"create_directory"}, "创建目录", "folder.badge.plus");
        add({"copy_item"}, "复制文件", "doc.on.doc");
        add({"move_item"}, "移动或重命名", "folder");
        add({"trash_item"}, "移至废纸篓", "trash");
        add({"search_project_text", "search_project"}, "查找项目内容", "magnifyingglass");
        add({"search_drive"}, "搜索云端硬盘", "magnifyingglass");
        add({"open_page", "chrome_navigate"}, "访问网页", "globe");
        add({"chrome_use_site"}, "连接浏览器页面", "globe");
        add({"read_page", "chrome_read"}, "读取页面正文", "doc.text.magnifyingglass");
        add({"inspect_page_controls", "chrome_inspect"}, "检查页面交互控件", "viewfinder");
        add({"chrome_screenshot"}, "截取并识别网页画面", "camera.viewfinder");
        add({"click_page_control", "chrome_click"}, "点击页面元素", "cursorarrow.click");
        add({"fill_page_control", "chrome_fill"}, "输入文本", "keyboard");
        add({"chrome_press_key"}, "发送按键", "keyboard");
        add({"chrome_select"}, "选择下拉选项", "menubar.arrow.down.rectangle");
        add({"chrome_tabs"}, "查看已打开标签页", "macwindow.on.rectangle");
        add({"chrome_switch_tab"}, "切换至标签页", "macwindow.on.rectangle");
        add({"chrome_diagnose"}, "诊断页面控制台与网络", "stethoscope");
        add({"chrome_wait"}, "等待页面响应", "clock");
        add({"chrome_wait_for_login", "wait_for_browser_login"}, "等待完成网页登录", "person.crop.circle.badge.checkmark");
        add({"bind_project_directory"}, "绑定项目目录", "folder.badge.gearshape");
        add({"run_command"}, "执行终端命令", "terminal");
        add({"manage_background_command"}, "管理后台服务", "server.rack");
        add({"inspect_project"}, "分析项目概况", "doc.text.magnifyingglass");
        add({"deploy_project"}, "执行部署脚本", "paperplane");
        add({"git_status"}, "检查 Git 状态", "arrow.triangle.branch");
        add({"git_diff"}, "查看代码差异", "arrow.triangle.branch");
        add({"build_project"}, "构建项目", "hammer");
        add({"test_project"}, "运行项目测试", "checkmark.seal");
        add({"run_saved_project_command"}, "运行项目命令", "terminal");
        add({"read_terminal_output"}, "读取终端输出", "terminal");
        add({"list_apps"}, "查看运行中的应用", "macwindow");
        add({"open_app"}, "打开应用", "app.badge");
        add({"inspect_window"}, "读取应用窗口", "macwindow");
        add({"press_button"}, "点击窗口按钮", "cursorarrow.click");
        add({"fill_app_field"}, "填写窗口输入框", "keyboard");
        add({"read_window_text"}, "识别窗口文字", "text.viewfinder");
        add({"connect_plugin"}, "连接扩展插件", "puzzlepiece.extension");
        add({"request_tool_access"}, "请求工具权限", "slider.horizontal.3");
        return t;
    }();
    return entries;
}

bool isHorizontalWhitespace(char32_t c)
{
    return c == u'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

}  // namespace

bool isNewlineCharacter(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QStringList splitNewlines(QStringView text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isNewlineCharacter(text[i].unicode()))
            continue;
        pieces.append(text.mid(start, i - start).toString());
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;  // CR LF is one line break
        start = i + 1;
    }
    pieces.append(text.mid(start).toString());
    return pieces;
}

QString trimHorizontalWhitespace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalWhitespace(text[begin].unicode()))
        ++begin;
    while (end > begin && isHorizontalWhitespace(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

Entry catalog(const QString& name, const std::optional<QString>& direction)
{
    if (name == u"chrome_scroll") {
        const bool up = direction && direction->toLower() == u"up";
        return {up ? QStringLiteral("向上滚动页面") : QStringLiteral("向下滚动页面"), QStringLiteral("arrow.up.arrow.down")};
    }
    const auto found = table().constFind(name);
    if (found != table().constEnd())
        return found.value();
    QString readable = name;
    readable.remove(QStringLiteral("mcp__"));
    readable.replace(QStringLiteral("__"), QStringLiteral(" \u00B7 "));
    readable.replace(u'_', u' ');
    readable = text::trimmed(readable);
    const QString action = readable.isEmpty() ? QStringLiteral("执行扩展操作")
                                              : QStringLiteral("调用 ") + text::graphemePrefix(readable, 32);
    return {action, QStringLiteral("puzzlepiece.extension")};
}

std::optional<QString> cleanShortInput(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    const QString oneLine = text::trimmed(splitNewlines(*value).join(u' '));
    if (oneLine.isEmpty() || secretpattern::matches(oneLine))
        return std::nullopt;
    if (text::graphemeCount(oneLine) < 37)
        return oneLine;
    return text::graphemePrefix(oneLine, 35) + QStringLiteral("\u2026");
}

std::optional<QString> commandSummary(const QString& command)
{
    const std::optional<QString> shortForm = cleanShortInput(command);
    if (!shortForm)
        return std::nullopt;
    static const IcuRegex curl(QStringLiteral("^(?:/usr/bin/)?curl\\s"));
    static const IcuRegex address(QStringLiteral("https?://[^\\s\"'|;&<>]+"));
    const QString trimmed = text::trimmed(command);
    if (curl.contains(trimmed)) {
        if (const auto match = address.firstMatch(trimmed)) {
            if (const auto summary = cleanURLSummary(match->captured(trimmed)))
                return QStringLiteral("curl ") + *summary;
        }
    }
    return shortForm;
}

std::optional<QString> cleanURLSummary(const QString& text)
{
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()) {
        QString path = url.path(QUrl::FullyDecoded);
        if (path == u"/")
            path.clear();
        return text::graphemePrefix(url.host() + path, 54);
    }
    QString bare = trimmed;
    bare.remove(QStringLiteral("https://"));
    bare.remove(QStringLiteral("http://"));
    // The first non-empty piece between "?" and "#" marks.
    QString first = bare;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bare.size(); ++i) {
        if (i < bare.size() && bare[i] != u'?' && bare[i] != u'#')
            continue;
        if (i > start) {
            first = bare.mid(start, i - start);
            break;
        }
        start = i + 1;
    }
    if (first.isEmpty())
        return std::nullopt;
    return text::graphemePrefix(first, 54);
}

std::optional<QString> cleanPreviewSummary(const QString& text)
{
    const QString first = text::trimmed(splitNewlines(text).value(0));
    if (first.isEmpty() || secretpattern::matches(first))
        return std::nullopt;
    return text::graphemePrefix(first, 46);
}

std::optional<QString> extractURLSummary(const QString& text)
{
    const QStringList lines = splitNewlines(text);
    static const QStringList labels{QStringLiteral("URL:"), QStringLiteral("URL："), QStringLiteral("网址："),
                                    QStringLiteral("已打开："), QStringLiteral("网页已打开：")};
    for (qsizetype i = 0; i < std::min<qsizetype>(6, lines.size()); ++i) {
        const QString line = trimHorizontalWhitespace(lines[i]);
        for (const QString& label : labels) {
            if (line.startsWith(label)) {
                if (const auto summary = cleanURLSummary(trimHorizontalWhitespace(QStringView(line).mid(label.size()))))
                    return summary;
            }
        }
        if (line.startsWith(u"https://") || line.startsWith(u"http://")) {
            if (const auto summary = cleanURLSummary(line))
                return summary;
        }
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(4, lines.size()); ++i) {
        const QString line = trimHorizontalWhitespace(lines[i]);
        for (const QString& label : {QStringLiteral("标题："), QStringLiteral("Title:")}) {
            if (line.startsWith(label)) {
                const QString rest = trimHorizontalWhitespace(QStringView(line).mid(label.size()));
                if (!rest.isEmpty())
                    return text::graphemePrefix(rest, 42);
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace operationcatalog
