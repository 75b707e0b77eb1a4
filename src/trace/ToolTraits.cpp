/*
 * Holds the table of built-in tools and answers lookups on it by name and by kind. The constant
 * entries are turned into Row values once, on first use; the name index and the sets per kind are
 * then built from those rows, each also once. After that the data is only read, which is why
 * callers can be given references and pointers into it. A new tool needs just a new entry, while a
 * new kind also needs kindCount raised.
 */
#include "trace/ToolTraits.h"

#include <QHash>

#include <array>
#include <bit>

namespace tooltraits {

namespace {

// Plain unsigned copies of the scoped enum's values, so that the table can join them with | in a
// constant expression and stay short.
constexpr unsigned fileChanging = unsigned(Kind::fileChanging);
constexpr unsigned readLike = unsigned(Kind::readLike);
constexpr unsigned interface = unsigned(Kind::interface);
// Carries the interface bit along, so a row marked chrome is also found under Kind::interface and
// the table can't forget it. The two constants below do the same.
constexpr unsigned chrome = unsigned(Kind::chrome) | interface;
constexpr unsigned inAppBrowser = unsigned(Kind::inAppBrowser) | interface;
// read_window_text names interface itself instead of using this constant: it is found under
// Kind::interface and Kind::appWindow, but not under Kind::desktop.
constexpr unsigned desktop = unsigned(Kind::desktop) | interface;
constexpr unsigned engineering = unsigned(Kind::engineering);
constexpr unsigned repair = unsigned(Kind::repair);
constexpr unsigned webLookup = unsigned(Kind::webLookup);
constexpr unsigned loopGuardFailure = unsigned(Kind::loopGuardFailure);
constexpr unsigned inspection = unsigned(Kind::inspection);
constexpr unsigned visualInspection = unsigned(Kind::visualInspection);
constexpr unsigned appWindow = unsigned(Kind::appWindow);
constexpr unsigned browserPage = unsigned(Kind::browserPage);
// Includes the commandStep bit, so run_command, build_project and test_project belong to both
// kinds. run_saved_project_command uses commandStep alone and is therefore no checkCommand.
constexpr unsigned checkCommand = unsigned(Kind::checkCommand) | unsigned(Kind::commandStep);
constexpr unsigned commandStep = unsigned(Kind::commandStep);
constexpr unsigned projectReceipt = unsigned(Kind::projectReceipt);
constexpr unsigned textWriting = unsigned(Kind::textWriting);

// The constant form of a Row, with C strings so that the whole table can be constexpr. The members
// are filled by position, so their order has to match the columns of the table below.
struct Entry {
    const char* name;
    // Kind bits joined with |. Zero is a valid value: save_text_file belongs to no kind and has a
    // row only for its progress texts.
    unsigned kinds;
    // A nullptr here or in the three members below means the tool has no text of its own, and
    // rows() turns it into an empty string. create_directory, for example, has an action and an
    // icon but neither progress text.
    const char* action;
    const char* icon;
    const char* preparing;
    const char* doing;
};

// chrome_scroll's action is the downward one; the catalog turns it for an upward scroll.
constexpr Entry entries[] = {
    {"web_search", webLookup, "联网检索", "magnifyingglass", "正在联网检索", "正在联网检索"},
    {"fetch_webpage", webLookup, "读取网页摘要", "globe", "正在读取网页摘要", "正在读取网页摘要"},
    {"query_weather", webLookup, "查询实时天气", "cloud.sun", "正在查询实时天气", "正在查询实时天气"},

    {"create_directory", fileChanging | engineering, "创建目录", "folder.badge.plus", nullptr, nullptr},
    {"list_directory", readLike | engineering | repair | inspection, "查看目录", "folder", "正在准备查找项目内容", "正在查找项目内容"},
    {"read_text_file", readLike | engineering | repair | inspection, "读取文件", "doc.text.magnifyingglass", "正在准备读取文件",
     "正在读取文件"},
    {"read_multiple_files", readLike | engineering | repair | inspection, "读取文件", "doc.text.magnifyingglass",
     "正在准备读取文件", "正在读取文件"},
    {"edit_text_file", fileChanging | engineering | repair | textWriting, "修改文件片段", "pencil", "正在准备修改代码片段",
     "正在修改代码片段"},
    {"write_text_file", fileChanging | engineering | repair | textWriting, "生成文件", "doc.text", "正在生成文件内容",
     "正在处理文件写入"},
    {"copy_item", fileChanging | engineering, "复制文件", "doc.on.doc", nullptr, nullptr},
    {"move_item", fileChanging | engineering, "移动或重命名", "folder", nullptr, nullptr},
    {"trash_item", fileChanging | engineering, "移至废纸篓", "trash", nullptr, nullptr},

    {"save_text", fileChanging | engineering | repair | textWriting, "生成文件", "doc.text", "正在生成文件内容", "正在处理文件写入"},
    {"save_workbook", fileChanging, "生成文件", "doc.text", "正在生成文件内容", "正在处理文件写入"},
    {"save_document", fileChanging, "生成文件", "doc.text", "正在生成文件内容", "正在处理文件写入"},
    {"save_text_file", 0, nullptr, nullptr, "正在生成文件内容", "正在处理文件写入"},
    {"save_markdown", 0, nullptr, nullptr, "正在生成文件内容", "正在处理文件写入"},
    {"save_spreadsheet", 0, nullptr, nullptr, "正在生成文件内容", "正在处理文件写入"},
    {"save_comparison", 0, nullptr, nullptr, "正在生成文件内容", "正在处理文件写入"},
    {"continue_file_draft", 0, nullptr, nullptr, "正在续写文件草稿", "正在续写文件草稿"},

    {"search_project_text", readLike | engineering | repair | inspection, "查找项目内容", "magnifyingglass",
     "正在准备查找项目内容", "正在查找项目内容"},
    {"search_project", inspection, "查找项目内容", "magnifyingglass", "正在准备查找项目内容", "正在查找项目内容"},
    {"search_google_drive", 0, nullptr, nullptr, nullptr, nullptr},
    {"search_drive", 0, "搜索云端硬盘", "magnifyingglass", "正在准备检索云端硬盘", "正在检索云端硬盘"},

    {"open_page", inAppBrowser | visualInspection | browserPage, "访问网页", "globe", "正在准备访问网页", "正在访问网页"},
    {"read_page", inAppBrowser | inspection | visualInspection | browserPage, "读取页面正文", "doc.text.magnifyingglass", "正在准备读取网页", "正在读取页面正文"},
    {"wait_for_browser_login", inAppBrowser, "等待完成网页登录", "person.crop.circle.badge.checkmark",
     "正在准备登录接管", "等待你在浏览器完成登录"},
    {"inspect_page_controls", inAppBrowser | inspection | visualInspection | browserPage, "检查页面交互控件", "viewfinder", "正在分析页面结构",
     "正在检查页面交互控件"},
    {"click_page_control", inAppBrowser | loopGuardFailure | browserPage, "点击页面元素", "cursorarrow.click", "正在准备点击元素", "正在点击页面元素"},
    {"fill_page_control", inAppBrowser | browserPage, "输入文本", "keyboard", "正在准备输入内容", "正在填写页面输入框"},

    {"chrome_navigate", chrome | visualInspection, "访问网页", "globe", "正在准备访问网页", "正在访问网页"},
    {"chrome_use_site", chrome | visualInspection, "连接浏览器页面", "globe", "正在准备访问网页", "正在访问网页"},
    {"chrome_read", chrome | visualInspection, "读取页面正文", "doc.text.magnifyingglass", "正在准备读取网页", "正在读取页面正文"},
    {"chrome_inspect", chrome | visualInspection, "检查页面交互控件", "viewfinder", "正在分析页面结构", "正在检查页面交互控件"},
    {"chrome_click", chrome | loopGuardFailure, "点击页面元素", "cursorarrow.click", "正在准备点击元素", "正在点击页面元素"},
    {"chrome_fill", chrome, "输入文本", "keyboard", "正在准备输入内容", "正在填写页面输入框"},
    {"chrome_press_key", chrome, "发送按键", "keyboard", "正在准备发送按键", "正在发送页面按键"},
    {"chrome_scroll", chrome, "向下滚动页面", "arrow.up.arrow.down", "正在准备滚动页面", "正在滚动页面"},
    {"chrome_select", chrome, "选择下拉选项", "menubar.arrow.down.rectangle", "正在准备选择下拉项",
     "正在选择下拉选项"},
    {"chrome_screenshot", chrome | visualInspection, "截取并识别网页画面", "camera.viewfinder", "正在准备截取网页画面",
     "正在识别网页画面"},
    {"chrome_tabs", chrome, "查看已打开标签页", "macwindow.on.rectangle", "正在准备切换标签页",
     "正在切换浏览器标签页"},
    {"chrome_switch_tab", chrome, "切换至标签页", "macwindow.on.rectangle", "正在准备切换标签页",
     "正在切换浏览器标签页"},
    {"chrome_diagnose", chrome | visualInspection, "诊断页面控制台与网络", "stethoscope", "正在准备诊断页面", "正在检查控制台与网络状态"},
    {"chrome_wait", chrome | loopGuardFailure, "等待页面响应", "clock", "正在准备等待页面响应", "正在等待页面加载响应"},
    {"chrome_wait_for_login", chrome, "等待完成网页登录", "person.crop.circle.badge.checkmark", "正在准备登录接管",
     "等待你在浏览器完成登录"},

    {"bind_project_directory", engineering | inspection, "绑定项目目录", "folder.badge.gearshape", "正在准备绑定工作目录",
     "正在绑定项目工作目录"},
    {"run_command", engineering | repair | checkCommand, "执行终端命令", "terminal", "正在准备运行命令", "正在执行终端命令"},
    {"manage_background_command", engineering, "管理后台服务", "server.rack", "正在准备运行命令", "正在执行终端命令"},
    {"inspect_project", engineering | repair | inspection, "分析项目概况", "doc.text.magnifyingglass", "正在准备查看项目",
     "正在查看项目概况"},
    {"git_status", engineering | inspection | projectReceipt, "检查 Git 状态", "arrow.triangle.branch", "正在准备检查代码状态", "正在检查代码改动"},
    {"git_diff", engineering | inspection | projectReceipt, "查看代码差异", "arrow.triangle.branch", "正在准备检查代码状态", "正在检查代码改动"},
    {"build_project", engineering | repair | checkCommand | projectReceipt, "构建项目", "hammer", "正在准备构建项目", "正在构建项目"},
    {"test_project", engineering | repair | checkCommand | projectReceipt, "运行项目测试", "checkmark.seal", "正在准备运行测试", "正在运行项目测试"},
    {"deploy_project", engineering | projectReceipt, "执行部署脚本", "paperplane", "正在准备部署", "正在运行部署脚本"},
    {"run_saved_project_command", engineering | commandStep | projectReceipt, "运行项目命令", "terminal", "正在准备终端操作", "正在执行终端操作"},
    {"read_terminal_output", engineering | inspection, "读取终端输出", "terminal", "正在准备终端操作", "正在执行终端操作"},

    {"list_apps", desktop, "查看运行中的应用", "macwindow", "正在准备操作桌面窗口", "正在操作桌面窗口"},
    {"open_app", desktop | appWindow, "打开应用", "app.badge", "正在准备操作桌面窗口", "正在操作桌面窗口"},
    {"inspect_window", desktop | visualInspection | appWindow, "读取应用窗口", "macwindow", "正在准备操作桌面窗口", "正在操作桌面窗口"},
    {"press_button", desktop | loopGuardFailure | appWindow, "点击窗口按钮", "cursorarrow.click", "正在准备操作桌面窗口", "正在操作桌面窗口"},
    {"fill_app_field", desktop | appWindow, "填写窗口输入框", "keyboard", "正在准备操作桌面窗口", "正在操作桌面窗口"},
    {"read_window_text", interface | visualInspection | appWindow, "识别窗口文字", "text.viewfinder", "正在准备操作桌面窗口", "正在操作桌面窗口"},

    {"connect_plugin", 0, "连接扩展插件", "puzzlepiece.extension", nullptr, nullptr},
    {"request_tool_access", 0, "请求工具权限", "slider.horizontal.3", nullptr, nullptr},
};

// Decodes as UTF-8, which the Chinese texts need, and maps nullptr to a null QString, for which
// isEmpty() is true.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Maps each name to its position in rows() rather than to a copy of the row, so the row data
// exists once and find() can hand out a pointer to it. The match is exact, case included.
const QHash<QString, qsizetype>& index()
{
    static const QHash<QString, qsizetype> byName = [] {
        QHash<QString, qsizetype> out;
        const QList<Row>& all = rows();
        // Inserting a name a second time would replace the first position, so with two rows of one
        // name only the later could be found; names in the table have to be unique.
        for (qsizetype i = 0; i < all.size(); ++i)
            out.insert(all[i].name, i);
        return out;
    }();
    return byName;
}

// The number of Kind bits, 0 to 17. It sizes the array in names() and bounds the loop that fills
// it, so it has to grow with the enum: a kind at bit 18 would otherwise be read past the array's
// end.
constexpr std::size_t kindCount = 18;

}  // namespace

const QList<Row>& rows()
{
    // Built on the first call and not changed afterwards. find() returns pointers into this list,
    // so adding rows later could move the elements and leave those pointers dangling.
    static const QList<Row> all = [] {
        QList<Row> out;
        for (const Entry& entry : entries)
            out.append(Row{text(entry.name), Kinds::fromInt(int(entry.kinds)), text(entry.action), text(entry.icon),
                           text(entry.preparing), text(entry.doing)});
        return out;
    }();
    return all;
}

// The pointer refers to the shared list and stays valid while the program runs; callers must not
// delete it. A row can exist with all of its texts empty, as for search_google_drive, so a found
// row doesn't promise a title or an icon.
const Row* find(const QString& name)
{
    const auto found = index().constFind(name);
    return found == index().constEnd() ? nullptr : &rows()[*found];
}

// An unknown name gives false for whichever kind is asked, the same answer as a known tool without
// that bit.
bool is(const QString& name, Kind kind)
{
    const Row* row = find(name);
    return row && row->kinds.testFlag(kind);
}

// Pass exactly one kind. The array position is the number of the lowest set bit, so of several
// joined kinds only the lowest would be answered, and a value of zero would index outside the
// array.
const QSet<QString>& names(Kind kind)
{
    // All sets are filled in a single pass over the rows. A tool with several bits lands in
    // several sets: chrome_click goes into those of interface, chrome and loopGuardFailure.
    static const std::array<QSet<QString>, kindCount> byKind = [] {
        std::array<QSet<QString>, kindCount> out;
        for (const Row& row : rows()) {
            for (std::size_t bit = 0; bit < kindCount; ++bit) {
                if (row.kinds.testFlag(Kind(1u << bit)))
                    out[bit].insert(row.name);
            }
        }
        return out;
    }();
    // Kind::chrome is 1u << 3, which has three trailing zero bits, so its names are in byKind[3].
    return byKind[std::size_t(std::countr_zero(unsigned(kind)))];
}

}  // namespace tooltraits
