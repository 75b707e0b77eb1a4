/*
 * Fixes the labels, icons and short summaries used to present tool calls. A tool name goes through
 * catalog(), which yields an action text and an icon name, with a readable fallback for names it
 * does not know. Arguments and results go through summary functions that shorten them, strip
 * addresses down to host and path, and return nothing when the text looks sensitive or is blank.
 * Both halves are table-driven: a new tool or rule is covered by adding a row.
 */
#include "trace/OperationCatalog.h"

#include <gtest/gtest.h>

namespace {

using namespace operationcatalog;

// One expected catalog entry. The texts are UTF-8 literals, so they are converted with fromUtf8
// before comparing.
struct CatalogRow {
    const char* name;
    const char* action;
    const char* icon;
};

// Several tools share an entry on purpose, such as open_page and chrome_navigate, so changing one
// label may require changing its partners.
TEST(OperationCatalog, EveryToolName)
{
    // Names outside the table get 调用 plus the name with underscores as spaces. An mcp__ prefix is
    // dropped and a double underscore becomes a middle dot, so mcp__github__create_issue reads
    // "github · create issue". The label is cut at 32 characters: "a very long server name" is 23,
    // the dot with its spaces 3, "with a" 6. Lookup is case-sensitive, so Web_Search misses the
    // table. An empty name, or one that turns blank like "_", gets the generic text, while "___"
    // still leaves a dot.
    const CatalogRow rows[] = {
        {"web_search", "联网检索", "magnifyingglass"},
        {"fetch_webpage", "读取网页摘要", "globe"},
        {"query_weather", "查询实时天气", "cloud.sun"},
        {"save_text", "生成文件", "doc.text"},
        {"save_workbook", "生成文件", "doc.text"},
        {"save_document", "生成文件", "doc.text"},
        {"write_text_file", "生成文件", "doc.text"},
        {"edit_text_file", "修改文件片段", "pencil"},
        {"read_text_file", "读取文件", "doc.text.magnifyingglass"},
        {"read_multiple_files", "读取文件", "doc.text.magnifyingglass"},
        {"list_directory", "查看目录", "folder"},
        {"create_directory", "创建目录", "folder.badge.plus"},
        {"copy_item", "复制文件", "doc.on.doc"},
        {"move_item", "移动或重命名", "folder"},
        {"trash_item", "移至废纸篓", "trash"},
        {"search_project_text", "查找项目内容", "magnifyingglass"},
        {"search_project", "查找项目内容", "magnifyingglass"},
        {"search_drive", "搜索云端硬盘", "magnifyingglass"},
        {"open_page", "访问网页", "globe"},
        {"chrome_navigate", "访问网页", "globe"},
        {"chrome_use_site", "连接浏览器页面", "globe"},
        {"read_page", "读取页面正文", "doc.text.magnifyingglass"},
        {"chrome_read", "读取页面正文", "doc.text.magnifyingglass"},
        {"inspect_page_controls", "检查页面交互控件", "viewfinder"},
        {"chrome_inspect", "检查页面交互控件", "viewfinder"},
        {"chrome_screenshot", "截取并识别网页画面", "camera.viewfinder"},
        {"click_page_control", "点击页面元素", "cursorarrow.click"},
        {"chrome_click", "点击页面元素", "cursorarrow.click"},
        {"fill_page_control", "输入文本", "keyboard"},
        {"chrome_fill", "输入文本", "keyboard"},
        {"chrome_press_key", "发送按键", "keyboard"},
        {"chrome_scroll", "向下滚动页面", "arrow.up.arrow.down"},
        {"chrome_select", "选择下拉选项", "menubar.arrow.down.rectangle"},
        {"chrome_tabs", "查看已打开标签页", "macwindow.on.rectangle"},
        {"chrome_switch_tab", "切换至标签页", "macwindow.on.rectangle"},
        {"chrome_diagnose", "诊断页面控制台与网络", "stethoscope"},
        {"chrome_wait", "等待页面响应", "clock"},
        {"chrome_wait_for_login", "等待完成网页登录", "person.crop.circle.badge.checkmark"},
        {"wait_for_browser_login", "等待完成网页登录", "person.crop.circle.badge.checkmark"},
        {"bind_project_directory", "绑定项目目录", "folder.badge.gearshape"},
        {"run_command", "执行终端命令", "terminal"},
        {"manage_background_command", "管理后台服务", "server.rack"},
        {"inspect_project", "分析项目概况", "doc.text.magnifyingglass"},
        {"deploy_project", "执行部署脚本", "paperplane"},
        {"git_status", "检查 Git 状态", "arrow.triangle.branch"},
        {"git_diff", "查看代码差异", "arrow.triangle.branch"},
        {"build_project", "构建项目", "hammer"},
        {"test_project", "运行项目测试", "checkmark.seal"},
        {"run_saved_project_command", "运行项目命令", "terminal"},
        {"read_terminal_output", "读取终端输出", "terminal"},
        {"list_apps", "查看运行中的应用", "macwindow"},
        {"open_app", "打开应用", "app.badge"},
        {"inspect_window", "读取应用窗口", "macwindow"},
        {"press_button", "点击窗口按钮", "cursorarrow.click"},
        {"fill_app_field", "填写窗口输入框", "keyboard"},
        {"read_window_text", "识别窗口文字", "text.viewfinder"},
        {"connect_plugin", "连接扩展插件", "puzzlepiece.extension"},
        {"request_tool_access", "请求工具权限", "slider.horizontal.3"},
        // Names outside the table.
        {"continue_file_draft", "调用 continue file draft", "puzzlepiece.extension"},
        {"search_google_drive", "调用 search google drive", "puzzlepiece.extension"},
        {"mcp__github__create_issue", "调用 github · create issue", "puzzlepiece.extension"},
        {"mcp__a_very_long_server_name__with_a_long_tool", "调用 a very long server name · with a", "puzzlepiece.extension"},
        {"Web_Search", "调用 Web Search", "puzzlepiece.extension"},
        {"", "执行扩展操作", "puzzlepiece.extension"},
        {"_", "执行扩展操作", "puzzlepiece.extension"},
        {"___", "调用 \u00B7", "puzzlepiece.extension"},
    };
    // No direction is passed here, which is why chrome_scroll is listed as scrolling down. The row
    // name in the message tells which entry failed.
    for (const CatalogRow& row : rows) {
        const Entry entry = catalog(QString::fromUtf8(row.name));
        EXPECT_EQ(entry.action, QString::fromUtf8(row.action)) << row.name;
        EXPECT_EQ(entry.icon, QString::fromUtf8(row.icon)) << row.name;
    }
}

TEST(OperationCatalog, ScrollDirection)
{
    // Case is ignored but spaces are not trimmed: " up" is not recognised and falls back to down,
    // as an absent direction does.
    EXPECT_EQ(catalog(QStringLiteral("chrome_scroll"), QStringLiteral("UP")).action, QStringLiteral("向上滚动页面"));
    EXPECT_EQ(catalog(QStringLiteral("chrome_scroll"), QStringLiteral(" up")).action, QStringLiteral("向下滚动页面"));
    EXPECT_EQ(catalog(QStringLiteral("chrome_scroll"), QStringLiteral("down")).action, QStringLiteral("向下滚动页面"));
}

// One summary case: the function to call, its input, and the expected text, or nullopt when no
// summary may be shown. The name becomes part of the test name, so it must be unique and made of
// letters, digits or underscores.
struct SummaryRow {
    const char* name;
    std::optional<QString> (*summarize)(const QString&);
    QString input;
    std::optional<QString> expected;
    // GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
    friend void PrintTo(const SummaryRow& row, std::ostream* out) { *out << row.name; }
};

// Gives cleanShortInput the exact one-argument signature that the summarize pointer requires.
std::optional<QString> shortInput(const QString& text)
{
    return cleanShortInput(text);
}

class Summaries : public ::testing::TestWithParam<SummaryRow> {};

// Runs once per row. Comparing optionals keeps "no summary" distinct from an empty string, so a
// function returning "" where nullopt is expected fails.
TEST_P(Summaries, Summarize)
{
    EXPECT_EQ(GetParam().summarize(GetParam().input), GetParam().expected);
}

// These two sit on either side of the length limit. 36 characters pass unchanged; 37 become 35
// plus an ellipsis, which is again 36. The limit counts characters, not bytes, as the row with 36
// Chinese characters shows.
const QString k36 = QString(36, u'a');
const QString k37 = QString(37, u'b');

// Commands: curl shrinks to host and path, other commands stay as typed, and an authorization
// header or -u option suppresses the summary. Addresses lose user, port, query and fragment; a
// bare one is cut at 54, here 12 characters of "example.com/" plus 42. If stripping leaves
// nothing, as with "?#", the input is returned. Previews use the first line alone, cut at 46
// without an ellipsis, even when that line is empty and text follows. Extraction finds an address
// on line three but not on line seven, then falls back to a title, which on line five is already
// too late.
INSTANTIATE_TEST_SUITE_P(
    Rows, Summaries,
    ::testing::Values(
        SummaryRow{"ShortInput36Unchanged", shortInput, k36, k36},
        SummaryRow{"ShortInput37Cut", shortInput, k37, QString(35, u'b') + QStringLiteral("\u2026")},
        SummaryRow{"ShortInputCountsCharacters", shortInput, QString(36, QChar(0x4e2d)), QString(36, QChar(0x4e2d))},
        SummaryRow{"ShortInputJoinsLines", shortInput, QStringLiteral(" one\ntwo \n"), QStringLiteral("one two")},
        SummaryRow{"ShortInputSecretWord", shortInput, QStringLiteral("my ToKeN here"), std::nullopt},
        SummaryRow{"ShortInputBlank", shortInput, QStringLiteral(" \n "), std::nullopt},
        SummaryRow{"CurlHttps", commandSummary, QStringLiteral("curl -s https://api.example.com/v1/items?page=2 | jq ."),
                   QStringLiteral("curl api.example.com/v1/items")},
        SummaryRow{"CurlFullPath", commandSummary, QStringLiteral("/usr/bin/curl http://example.org/"),
                   QStringLiteral("curl example.org")},
        SummaryRow{"CurlQuotedAddress", commandSummary, QStringLiteral("curl \"https://h.io/a\"&& ls"),
                   QStringLiteral("curl h.io/a")},
        SummaryRow{"Wget", commandSummary, QStringLiteral("wget https://example.org/file.tar.gz"),
                   QStringLiteral("wget https://example.org/file.tar.gz")},
        SummaryRow{"CommandWithSecret", commandSummary, QStringLiteral("curl -H 'Authorization: x' https://a.b/"),
                   std::nullopt},
        SummaryRow{"CommandUserOption", commandSummary, QStringLiteral("mysql -u root db"), std::nullopt},
        SummaryRow{"UrlHostOnly", cleanURLSummary, QStringLiteral("https://example.com/"), QStringLiteral("example.com")},
        SummaryRow{"UrlDropsQueryPortUser", cleanURLSummary, QStringLiteral(" https://u@example.com:8443/a/b?x=1#f "),
                   QStringLiteral("example.com/a/b")},
        SummaryRow{"UrlBareHostAndPath", cleanURLSummary, QStringLiteral("example.com/docs?lang=zh"),
                   QStringLiteral("example.com/docs")},
        SummaryRow{"UrlBareCut54", cleanURLSummary, QStringLiteral("example.com/") + QString(60, u'p'),
                   QStringLiteral("example.com/") + QString(42, u'p')},
        SummaryRow{"UrlOnlyQuery", cleanURLSummary, QStringLiteral("?#"), QStringLiteral("?#")},
        SummaryRow{"UrlEmpty", cleanURLSummary, QStringLiteral("  "), std::nullopt},
        SummaryRow{"PreviewFirstLine", cleanPreviewSummary, QStringLiteral("  Saved 3 rows  \nmore"),
                   QStringLiteral("Saved 3 rows")},
        SummaryRow{"PreviewFirstLineEmpty", cleanPreviewSummary, QStringLiteral("\nlater text"), std::nullopt},
        SummaryRow{"PreviewSecret", cleanPreviewSummary, QStringLiteral("password reset"), std::nullopt},
        SummaryRow{"PreviewCut46", cleanPreviewSummary, QString(50, u'x'), QString(46, u'x')},
        SummaryRow{"ExtractThirdLineLabel", extractURLSummary,
                   QStringLiteral("页面已载入\n标题：首页\n网址：https://example.com/a?b=1\n"), QStringLiteral("example.com/a")},
        SummaryRow{"ExtractBareAddressLine", extractURLSummary, QStringLiteral("ok\n  https://x.org/p  \n"),
                   QStringLiteral("x.org/p")},
        SummaryRow{"ExtractSeventhLineNotFound", extractURLSummary,
                   QStringLiteral("1\n2\n3\n4\n5\n6\nURL: https://late.example/"), std::nullopt},
        SummaryRow{"ExtractTitleFallback", extractURLSummary, QStringLiteral("a\nTitle:  Docs home\n"),
                   QStringLiteral("Docs home")},
        SummaryRow{"ExtractTitleOnFifthLineIgnored", extractURLSummary, QStringLiteral("1\n2\n3\n4\n标题：晚"),
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
