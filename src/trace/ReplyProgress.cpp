#include "trace/ReplyProgress.h"

#include <QHash>

namespace {

struct Labels {
    QString preparing;
    QString doing;
};

const QHash<QString, Labels>& labels()
{
    static const QHash<QString, Labels> table = [] {
        QHash<QString, Labels> t;
        auto add = [&t](std::initializer_list<const char*> names, const char* preparing, const char* doing) {
            for (const char* name : names)
                t.insert(QString::fromUtf8(name), Labels{QString::fromUtf8(preparing), QString::fromUtf8(doing)});
        };
        add({"query_weather"}, "正在查询实时天气", "正在查询实时天气");
        add({"web_search"}, "正在联网检索", "正在联网检索");
        add({"fetch_webpage"}, "正在读取网页摘要", "正在读取网页摘要");
        add({"edit_text_file"}, "正在准备修改代码片段", "正在修改代码片段");
        add({"continue_file_draft"}, "正在续写文件草稿", "正在续写文件草稿");
        add({"write_text_file", "save_text", "save_text_file", "save_markdown", "save_spreadsheet", "save_comparison",
             "save_workbook", "save_document"},
            "正在生成文件内容", "正在处理文件写入");
        add({"read_text_file", "read_multiple_files"}, "正在准备读取文件", "正在读取文件");
        add({"list_directory", "search_project_text", "search_project"}, "正在准备查找项目内容", "正在查找项目内容");
        add({"search_drive"}, "正在准备检索云端硬盘", "正在检索云端硬盘");
        add({"open_page", "chrome_navigate", "chrome_use_site"}, "正在准备访问网页", "正在访问网页");
        add({"read_page", "chrome_read"}, "正在准备读取网页", "正在读取页面正文");
        add({"inspect_page_controls", "chrome_inspect"}, "正在分析页面结构", "正在检查页面交互控件");
        add({"chrome_tabs", "chrome_switch_tab"}, "正在准备切换标签页", "正在切换浏览器标签页");
        add({"chrome_diagnose"}, "正在准备诊断页面", "正在检查控制台与网络状态");
        add({"chrome_wait"}, "正在准备等待页面响应", "正在等待页面加载响应");
        add({"chrome_wait_for_login", "wait_for_browser_login"}, "正在准备登录接管", "等待你在浏览器完成登录");
        add({"bind_project_directory"}, "正在准备绑定工作目录", "正在绑定项目工作目录");
        add({"run_command", "manage_background_command"}, "正在准备运行命令", "正在执行终端命令");
        add({"chrome_screenshot"}, "正在准备截取网页画面", "正在识别网页画面");
        add({"click_page_control", "chrome_click"}, "正在准备点击元素", "正在点击页面元素");
        add({"fill_page_control", "chrome_fill"}, "正在准备输入内容", "正在填写页面输入框");
        add({"chrome_press_key"}, "正在准备发送按键", "正在发送页面按键");
        add({"chrome_scroll"}, "正在准备滚动页面", "正在滚动页面");
        add({"chrome_select"}, "正在准备选择下拉项", "正在选择下拉选项");
        add({"git_status", "git_diff"}, "正在准备检查代码状态", "正在检查代码改动");
        add({"inspect_project"}, "正在准备查看项目", "正在查看项目概况");
        add({"deploy_project"}, "正在准备部署", "正在运行部署脚本");
        add({"build_project"}, "正在准备构建项目", "正在构建项目");
        add({"test_project"}, "正在准备运行测试", "正在运行项目测试");
        add({"read_terminal_output", "run_saved_project_command"}, "正在准备终端操作", "正在执行终端操作");
        add({"list_apps", "open_app", "inspect_window", "press_button", "fill_app_field", "read_window_text"},
            "正在准备操作桌面窗口", "正在操作桌面窗口");
        return t;
    }();
    return table;
}

}  // namespace

QString ReplyProgress::toolLabel(const QString& name, bool preparing)
{
    const auto found = labels().constFind(name);
    if (found == labels().constEnd())
        return preparing ? QStringLiteral("正在准备调用扩展工具") : QStringLiteral("正在执行扩展操作");
    return preparing ? found->preparing : found->doing;
}

std::optional<QString> ReplyProgress::transferDetail() const
{
    const Preparing* preparing = as<Preparing>();
    if (!preparing || preparing->bytes < 1024)
        return std::nullopt;
    return QStringLiteral("已接收 ") + QString::number(preparing->bytes / 1024) + QStringLiteral(" KB");
}
