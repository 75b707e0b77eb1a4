/*
 * Checks the progress value shown while a reply is being produced: the label for a tool, the
 * received amount and equality. A label depends on the tool name and on whether its arguments are
 * still being prepared or the tool is already running. Equality matters to code that compares
 * frames, so it must notice a change of kind, byte count or preview.
 */
#include "trace/ReplyProgress.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyProgress, ToolLabels)
{
    // Names are matched with case, so WEB_SEARCH falls through to the general extension label, as
    // do an empty name and mcp__ names. Exact names have to win over broader groups:
    // read_terminal_output is a terminal action, not a file read. Some tools, such as web_search,
    // use one text for both phases.
    const struct {
        const char* name;
        const char* preparing;
        const char* doing;
    } rows[] = {
        {"web_search", "正在联网检索", "正在联网检索"},
        {"query_weather", "正在查询实时天气", "正在查询实时天气"},
        {"fetch_webpage", "正在读取网页摘要", "正在读取网页摘要"},
        {"edit_text_file", "正在准备修改代码片段", "正在修改代码片段"},
        {"continue_file_draft", "正在续写文件草稿", "正在续写文件草稿"},
        {"save_markdown", "正在生成文件内容", "正在处理文件写入"},
        {"read_multiple_files", "正在准备读取文件", "正在读取文件"},
        {"list_directory", "正在准备查找项目内容", "正在查找项目内容"},
        {"search_drive", "正在准备检索云端硬盘", "正在检索云端硬盘"},
        {"chrome_use_site", "正在准备访问网页", "正在访问网页"},
        {"chrome_read", "正在准备读取网页", "正在读取页面正文"},
        {"chrome_inspect", "正在分析页面结构", "正在检查页面交互控件"},
        {"chrome_tabs", "正在准备切换标签页", "正在切换浏览器标签页"},
        {"chrome_diagnose", "正在准备诊断页面", "正在检查控制台与网络状态"},
        {"chrome_wait", "正在准备等待页面响应", "正在等待页面加载响应"},
        {"wait_for_browser_login", "正在准备登录接管", "等待你在浏览器完成登录"},
        {"bind_project_directory", "正在准备绑定工作目录", "正在绑定项目工作目录"},
        {"manage_background_command", "正在准备运行命令", "正在执行终端命令"},
        {"chrome_screenshot", "正在准备截取网页画面", "正在识别网页画面"},
        {"click_page_control", "正在准备点击元素", "正在点击页面元素"},
        {"chrome_fill", "正在准备输入内容", "正在填写页面输入框"},
        {"chrome_press_key", "正在准备发送按键", "正在发送页面按键"},
        {"chrome_scroll", "正在准备滚动页面", "正在滚动页面"},
        {"chrome_select", "正在准备选择下拉项", "正在选择下拉选项"},
        {"git_diff", "正在准备检查代码状态", "正在检查代码改动"},
        {"inspect_project", "正在准备查看项目", "正在查看项目概况"},
        {"deploy_project", "正在准备部署", "正在运行部署脚本"},
        {"build_project", "正在准备构建项目", "正在构建项目"},
        {"test_project", "正在准备运行测试", "正在运行项目测试"},
        {"read_terminal_output", "正在准备终端操作", "正在执行终端操作"},
        {"read_window_text", "正在准备操作桌面窗口", "正在操作桌面窗口"},
        {"mcp__github__search", "正在准备调用扩展工具", "正在执行扩展操作"},
        {"", "正在准备调用扩展工具", "正在执行扩展操作"},
        {"WEB_SEARCH", "正在准备调用扩展工具", "正在执行扩展操作"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ReplyProgress::toolLabel(QString::fromUtf8(row.name), true), QString::fromUtf8(row.preparing)) << row.name;
        EXPECT_EQ(ReplyProgress::toolLabel(QString::fromUtf8(row.name), false), QString::fromUtf8(row.doing)) << row.name;
    }
}

TEST(ReplyProgress, TransferDetail)
{
    // Bytes are divided by 1024 and rounded down: 2047 gives 1 KB and 41000 gives 40 KB. Below
    // 1024 there is no detail, as it would read 0 KB, and large amounts stay in KB.
    const std::pair<qint64, std::optional<QString>> rows[] = {
        {1023, std::nullopt}, {1024, QStringLiteral("已接收 1 KB")}, {2047, QStringLiteral("已接收 1 KB")},
        {2048, QStringLiteral("已接收 2 KB")}, {41000, QStringLiteral("已接收 40 KB")},
        {2000000, QStringLiteral("已接收 1953 KB")}};
    for (const auto& [bytes, detail] : rows)
        EXPECT_EQ(ReplyProgress::preparing(QStringLiteral("x"), bytes).transferDetail(), detail) << bytes;
    EXPECT_FALSE(ReplyProgress::narration(QStringLiteral("x")).transferDetail());
}

TEST(ReplyProgress, Equality)
{
    EXPECT_NE(ReplyProgress::preparing(QStringLiteral("a"), 1), ReplyProgress::preparing(QStringLiteral("a"), 2));
    EXPECT_NE(ReplyProgress::narration(QStringLiteral("a")), ReplyProgress::reasoning(QStringLiteral("a")));
    // The two previews are built separately, so equality has to compare their contents and not
    // their identity. One differing field, here isTruncated, is enough to make them unequal.
    auto preview = OperationCodePreview::makeWrite(QStringLiteral("a"), std::nullopt, QStringLiteral("x"));
    const auto rebuilt = OperationCodePreview::makeWrite(QString::fromUtf8("a"), std::nullopt, QString::fromUtf8("x"));
    EXPECT_EQ(ReplyProgress::preparingCode(preview), ReplyProgress::preparingCode(rebuilt));
    auto other = preview;
    other.isTruncated = true;
    EXPECT_NE(ReplyProgress::preparingCode(preview), ReplyProgress::preparingCode(other));
}

}  // namespace
