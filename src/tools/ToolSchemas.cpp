/*
 * Builds the JSON descriptions that tell a model which functions it may call and what arguments
 * each takes. Small helpers make the property shapes, tool() wraps them into one complete function
 * schema, and the remaining builders are lists of calls to it with a Chinese description meant for
 * the model. Nothing here runs a tool or checks an argument: a rule that a schema cannot express
 * stands only in its description. The functions keep no changing state, so repeated calls with the
 * same input give equal results. The tool and argument names are a contract with the code that
 * reads the calls, so a rename here has to be made there too.
 */
#include "tools/ToolSchemas.h"

namespace toolschemas {

namespace {

QJsonObject typed(const char* type)
{
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}};
}

using Properties = QList<std::pair<QString, QJsonObject>>;

// Pairs a name with a plain string shape, so that the property lists below stay readable. The name
// goes through fromLatin1 and must therefore be ASCII; the Chinese descriptions use QStringLiteral
// instead.
std::pair<QString, QJsonObject> text(const char* name)
{
    return {QString::fromLatin1(name), stringProperty()};
}

// Shared ending of the three save descriptions, so that the rule about replacing or renaming files
// reads the same in each. It is a namespace-scope object built at program start, so
// artifactSaves() must not be called from another file's static initialiser.
const QString saveTail = QStringLiteral("只传文件名。绑定目录内会替换同名文件，未绑定时保留旧文件并自动更名。");

}  // namespace

QJsonObject stringProperty() { return typed("string"); }
QJsonObject numberProperty() { return typed("number"); }
QJsonObject integerProperty() { return typed("integer"); }
QJsonObject booleanProperty() { return typed("boolean"); }

// The listed values keep their order in the "enum" array. An empty list would give an enumeration
// that no value satisfies, so callers pass at least one value.
QJsonObject enumProperty(const QStringList& values)
{
    QJsonObject property = typed("string");
    property.insert(QStringLiteral("enum"), QJsonArray::fromStringList(values));
    return property;
}

// A property is optional simply by being left out of required; nothing checks that each required
// name also occurs in properties, so a misspelt one would demand an argument that the schema does
// not describe.
QJsonObject tool(const QString& name, const QString& description, const Properties& properties,
                 const QStringList& required)
{
    // QJsonObject keeps its keys sorted, so the order of the properties list is lost here, and a
    // name given twice keeps its last schema. A wanted order of arguments can therefore be told
    // only in the description, as save_text does for filename before content.
    QJsonObject props;
    for (const auto& [key, schema] : properties)
        props.insert(key, schema);
    // With additionalProperties false, an argument has to be listed in properties before a model
    // may send it. The required array is written even when it is empty.
    const QJsonObject parameters{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), props},
        {QStringLiteral("required"), QJsonArray::fromStringList(required)},
        {QStringLiteral("additionalProperties"), false},
    };
    const QJsonObject function{
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("parameters"), parameters},
    };
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")}, {QStringLiteral("function"), function}};
}

QList<QJsonObject> artifactSaves()
{
    // An array of rows, each an array of strings, for example [["Name","Qty"],["Bolt","12"]].
    // Cells are declared as strings even for numbers, which lets a code such as "007" arrive with
    // its leading zeros; the description tells which strings become numeric cells.
    QJsonObject rows{{QStringLiteral("type"), QStringLiteral("array")},
                     {QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                                                           {QStringLiteral("items"), stringProperty()}}}};
    // In save_document the title is offered but not required, so the code that saves has to cope
    // with its absence.
    return {
        tool(QStringLiteral("save_workbook"),
             QStringLiteral("保存 Excel .xlsx 文件。rows 的第一行是列名，传入字符串，普通十进制数会写入数值单元格，带前导零的编号按文本保留。") +
                 saveTail,
             {text("filename"), {QStringLiteral("rows"), rows}}, {QStringLiteral("filename"), QStringLiteral("rows")}),
        tool(QStringLiteral("save_document"),
             QStringLiteral("保存 Word .docx 文档。content 为 Markdown 正文，支持标题、列表、加粗与表格。") + saveTail,
             {text("filename"), text("title"), text("content")}, {QStringLiteral("filename"), QStringLiteral("content")}),
        tool(QStringLiteral("save_text"),
             QStringLiteral("保存 HTML、SVG、纯文本或单文件脚本。直接保存完整源码，不加 Markdown 代码围栏。请先传 filename 再传 content。") +
                 saveTail,
             {text("filename"), text("content")}, {QStringLiteral("filename"), QStringLiteral("content")}),
    };
}

QList<QJsonObject> chromeTabs()
{
    // Local counterpart of text() for the viewport coordinates, declared as numbers rather than
    // integers so that fractions are allowed.
    const auto number = [](const char* name) { return std::pair{QString::fromLatin1(name), numberProperty()}; };
    // Several tools take alternatives that "required" cannot express: chrome_click wants either id
    // or both x and y, and chrome_wait takes seconds, text or url_contains. They pass an empty
    // required list, so a call without any argument still fits the schema and must be handled
    // where the tool runs.
    return {
        tool(QStringLiteral("chrome_navigate"),
             QStringLiteral("在外部 Google Chrome 中打开本地 HTML/SVG 或任意 HTTP(S) 网址，支持跨站连续导航。"), {text("url")},
             {QStringLiteral("url")}),
        tool(QStringLiteral("chrome_use_site"),
             QStringLiteral("连接外部 Chrome 标签页（可选填 site 网址，留空则自动连接当前活动标签页）。"), {text("site")}, {}),
        tool(QStringLiteral("chrome_read"),
             QStringLiteral("读取当前 Chrome 活动标签页的 URL、标题和可见正文（若未绑定会自动连接当前页）。"), {}, {}),
        tool(QStringLiteral("chrome_inspect"),
             QStringLiteral("扫描当前 Chrome 页面所有可交互控件（含按钮、链接、输入框、富文本编辑器、下拉菜单），返回编号与坐标。可用 query 按关键词过滤。"),
             {text("query")}, {}),
        tool(QStringLiteral("chrome_screenshot"),
             QStringLiteral("截取当前 Chrome 标签页视口画面并标注可交互元素编号（Set-of-Marks），将图片发给当前视觉模型观察布局与复杂组件。"),
             {{QStringLiteral("annotate"), booleanProperty()}}, {}),
        tool(QStringLiteral("chrome_click"),
             QStringLiteral("使用 CDP 真机鼠标事件点击控件（传 id）或直接点击视口坐标（传 x 与 y）。若打开了新标签页会自动跟随。"),
             {text("id"), number("x"), number("y")}, {}),
        tool(QStringLiteral("chrome_fill"),
             QStringLiteral("使用 CDP 真机焦点与文本输入向输入框或 contenteditable 富文本编辑器输入内容；设 submit=true 可在输入后自动按回车提交。密码与验证码请由用户自行输入。"),
             {text("id"), text("text"), {QStringLiteral("submit"), booleanProperty()}},
             {QStringLiteral("id"), QStringLiteral("text")}),
        tool(QStringLiteral("chrome_press_key"),
             QStringLiteral("向当前 Chrome 页面发送真实按键（如 Enter、Escape、Tab、Backspace、ArrowDown、ArrowUp、PageDown）。"),
             {text("key")}, {QStringLiteral("key")}),
        tool(QStringLiteral("chrome_scroll"),
             QStringLiteral("使用真实滚轮向上（up）或向下（down）滚动当前页面或指定坐标处的滚动容器。"),
             {text("direction"), number("x"), number("y")}, {QStringLiteral("direction")}),
        tool(QStringLiteral("chrome_select"), QStringLiteral("在下拉框中选择指定选项名称。"), {text("id"), text("text")},
             {QStringLiteral("id"), QStringLiteral("text")}),
        tool(QStringLiteral("chrome_tabs"), QStringLiteral("列出当前 Chrome 打开的所有普通网页标签页及 ID。"), {}, {}),
        tool(QStringLiteral("chrome_switch_tab"), QStringLiteral("切换到指定 tab_id 的 Chrome 标签页。"), {text("tab_id")},
             {QStringLiteral("tab_id")}),
        tool(QStringLiteral("chrome_diagnose"),
             QStringLiteral("诊断当前 Chrome 页面健康度：返回加载状态、是否存在密码框/验证码、JS 控制台报错/未捕获异常，以及 HTTP 4xx/5xx 或失败的网络请求。测试网页、排查登录或部署异常时优先调用。"),
             {}, {}),
        tool(QStringLiteral("chrome_wait"),
             QStringLiteral("在点击提交、登录或路由跳转后等待页面响应（可按 seconds、页面出现指定 text 或 URL 包含 url_contains 等待）。"),
             {{QStringLiteral("seconds"), integerProperty()}, text("text"), text("url_contains")}, {}),
        tool(QStringLiteral("chrome_wait_for_login"),
             QStringLiteral("当外部 Chrome 遇到密码登录、二次验证码、扫码、CAPTCHA 或 CLI OAuth 网页授权时调用：将自动切到 Chrome 并暂停当前任务等待用户完成操作，用户点击继续后自动带回最新页面状态接着执行。"),
             {text("url"), text("reason")}, {}),
    };
}

QList<QJsonObject> inAppBrowser()
{
    // Clicking and filling take an id from the latest inspect_page_controls result, so the
    // descriptions lead the model to inspect first. The schema itself cannot enforce that order.
    return {
        tool(QStringLiteral("wait_for_browser_login"),
             QStringLiteral("暂停同一任务，让用户在已打开的内置网页上亲自完成登录、验证码或扫码；用户确认后继续检查页面。"), {}, {}),
        tool(QStringLiteral("open_page"),
             QStringLiteral("在内置浏览器打开 HTTP(S) 网页或本地 HTML/SVG 文件。打开后用 read_page 读取。"), {text("url")},
             {QStringLiteral("url")}),
        tool(QStringLiteral("inspect_page_controls"),
             QStringLiteral("列出当前网页中可见链接、按钮和普通文本框，返回本次检查的控件 ID。"), {}, {}),
        tool(QStringLiteral("click_page_control"), QStringLiteral("点击最近检查到的网页链接或按钮。"), {text("id")},
             {QStringLiteral("id")}),
        tool(QStringLiteral("fill_page_control"),
             QStringLiteral("填写最近检查到的普通网页文本框。登录、密码、验证码请用户在网页中自行输入。"), {text("id"), text("text")},
             {QStringLiteral("id"), QStringLiteral("text")}),
        tool(QStringLiteral("read_page"), QStringLiteral("读取当前内置浏览器的网页标题和可见正文。"), {}, {}),
    };
}

QJsonObject bindProjectDirectory()
{
    return tool(QStringLiteral("bind_project_directory"),
                QStringLiteral("将当前对话绑定到指定本机项目文件夹（绝对路径或 ~/ 路径），自动启用该项目的全文搜索、相对路径读写与构建测试并返回项目概况。"),
                {text("path")}, {QStringLiteral("path")});
}

QJsonObject readTerminalOutput()
{
    return tool(QStringLiteral("read_terminal_output"),
                QStringLiteral("读取用户在本对话内打开的终端的最近输出，用于检查命令结果。"), {}, {});
}

// Offers the saved commands as a closed choice: the ids become the enumeration and the titles
// appear only in the description. For the pairs (a, Build) and (b, Test) the enumeration is
// ["a","b"] and the description ends in "a = Build，b = Test". The model answers with an id and
// never with command text.
QJsonObject runSavedProjectCommand(const QList<std::pair<QString, QString>>& commands)
{
    QStringList ids;
    QStringList entries;
    for (const auto& [id, title] : commands) {
        ids.append(id);
        entries.append(id + QStringLiteral(" = ") + title);
    }
    return tool(QStringLiteral("run_saved_project_command"),
                QStringLiteral("运行用户保存在此目录的命令。") + entries.join(QStringLiteral("，")),
                {{QStringLiteral("id"), enumProperty(ids)}}, {QStringLiteral("id")});
}

const QStringList& catalogPluginIDs()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. connectPlugin() turns this same list into its enumeration, so an id added here is at
    // once offered to the model.
    static const QStringList ids{
        QStringLiteral("gmail"),  QStringLiteral("drive"),    QStringLiteral("browser"), QStringLiteral("chrome"),
        QStringLiteral("calendar"), QStringLiteral("github"), QStringLiteral("outlook"), QStringLiteral("slack"),
        QStringLiteral("contacts"), QStringLiteral("learn"),  QStringLiteral("docs"),    QStringLiteral("sheets"),
        QStringLiteral("slides"),   QStringLiteral("tasks"),
    };
    return ids;
}

QJsonObject connectPlugin()
{
    return tool(QStringLiteral("connect_plugin"),
                QStringLiteral("当用户要求为 Tamsel 连接目录插件时调用。受保护的插件会在外部浏览器登录。勿索取密钥或代填登录信息。"),
                {{QStringLiteral("plugin"), enumProperty(catalogPluginIDs())}}, {QStringLiteral("plugin")});
}

QString functionName(const QJsonObject& schema)
{
    // No check is needed between the steps: a missing key gives an undefined value, which turns
    // into an empty object and at last into an empty string.
    return schema.value(QStringLiteral("function")).toObject().value(QStringLiteral("name")).toString();
}

}  // namespace toolschemas
