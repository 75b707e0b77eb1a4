#include "trace/ChatOperation.h"

#include "base/Clock.h"
#include "base/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

struct TargetRow {
    const char* name;
    const char* tool;
    const char* arguments;  // nullptr: still streaming
    std::optional<QString> target;
    friend void PrintTo(const TargetRow& row, std::ostream* out) { *out << row.name; }
};

class ToolTargets : public ::testing::TestWithParam<TargetRow> {};

TEST_P(ToolTargets, Target)
{
    const TargetRow& row = GetParam();
    const std::optional<QJsonObject> arguments =
        row.arguments ? std::optional<QJsonObject>(parse(row.arguments)) : std::nullopt;
    EXPECT_EQ(ChatOperation::tool(QString::fromUtf8(row.tool), arguments).targetSummary, row.target);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ToolTargets,
    ::testing::Values(
        TargetRow{"Weather", "query_weather", R"({"location":"上海"})", QStringLiteral("上海")},
        TargetRow{"Search", "web_search", R"({"query":"qt 6.4\nrelease"})", QStringLiteral("qt 6.4 release")},
        TargetRow{"SearchSecret", "web_search", R"({"query":"leaked api_key"})", std::nullopt},
        TargetRow{"OpenPage", "open_page", R"({"url":"https://example.com/a?x=1"})", QStringLiteral("example.com/a")},
        TargetRow{"OpenPageNonText", "fetch_webpage", R"({"url":3})", std::nullopt},
        TargetRow{"UseSiteGiven", "chrome_use_site", R"({"site":" https://mail.example.com/ "})",
                  QStringLiteral("mail.example.com")},
        TargetRow{"UseSiteMissing", "chrome_use_site", R"({})", QStringLiteral("当前活动页")},
        TargetRow{"UseSiteStreaming", "chrome_use_site", nullptr, QStringLiteral("当前活动页")},
        TargetRow{"ScreenshotFalse", "chrome_screenshot", R"({"annotate":false})", std::nullopt},
        TargetRow{"ScreenshotOther", "chrome_screenshot", R"({"annotate":"no"})", QStringLiteral("标注交互元素")},
        TargetRow{"ScreenshotStreaming", "chrome_screenshot", nullptr, QStringLiteral("标注交互元素")},
        TargetRow{"ClickXY", "chrome_click", R"({"x":12,"y":34.9})", QStringLiteral("(12, 34)")},
        TargetRow{"ClickId", "click_page_control", R"({"id":" 7 ","x":1,"y":2})", QStringLiteral("控件 #7")},
        TargetRow{"ClickNothing", "chrome_click", R"({"x":"1","y":2})", std::nullopt},
        TargetRow{"Fill", "chrome_fill", R"({"text":"hello"})", QStringLiteral("hello")},
        TargetRow{"PressKey", "chrome_press_key", R"({"key":"Enter"})", QStringLiteral("Enter")},
        TargetRow{"SwitchTabNumber", "chrome_switch_tab", R"({"tab_id":42})", QStringLiteral("标签页 #42")},
        TargetRow{"SwitchTabIdText", "chrome_switch_tab", R"({"id":" t9 "})", QStringLiteral("标签页 #t9")},
        TargetRow{"SwitchTabNone", "chrome_switch_tab", R"({})", std::nullopt},
        TargetRow{"ReadMany", "read_multiple_files", R"({"paths":["/a/b.txt","c/d.md"]})",
                  QStringLiteral("b.txt, d.md")},
        TargetRow{"SearchProjectText", "search_project_text", R"({"text":"TODO"})", QStringLiteral("TODO")},
        TargetRow{"SearchProjectQueryWins", "search_project", R"({"query":"q","text":"t"})", QStringLiteral("q")},
        TargetRow{"OpenApp", "open_app", R"({"bundle_id":"org.gnome.Nautilus"})", QStringLiteral("org.gnome.Nautilus")},
        TargetRow{"WindowText", "read_window_text", R"({"app":"Files"})", QStringLiteral("Files")},
        TargetRow{"Plugin", "connect_plugin", R"({"plugin":"github"})", QStringLiteral("github")},
        TargetRow{"RunCommand", "run_command", R"({"command":"npm test"})", QStringLiteral("npm test")},
        TargetRow{"RunCommandSecret", "run_command", R"({"command":"export TOKEN=1"})", std::nullopt},
        TargetRow{"Background", "manage_background_command", R"({"action":"stop","task_id":"b1"})",
                  QStringLiteral("stop b1")},
        TargetRow{"BackgroundStreaming", "manage_background_command", nullptr, QString()},
        TargetRow{"InspectProject", "inspect_project", R"({"path":"/work/app/"})", QStringLiteral("app")},
        TargetRow{"WaitText", "chrome_wait", R"({"url_contains":"done"})", QStringLiteral("done")},
        TargetRow{"LoginUrl", "chrome_wait_for_login", R"({"url":"https://login.example.com/sso","reason":"r"})",
                  QStringLiteral("login.example.com/sso")},
        TargetRow{"LoginReason", "chrome_wait_for_login", R"({"reason":"需要登录"})", QStringLiteral("需要登录")},
        TargetRow{"UnknownTool", "mcp__x__y", R"({"query":"q"})", std::nullopt},
        TargetRow{"StreamingUnknown", "write_text_file", nullptr, QStringLiteral("正在生成参数…")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChatOperation, ReadTextFileRecord)
{
    const auto op = ChatOperation::tool(QStringLiteral("read_text_file"), parse(R"({"path":"/home/u/docs/report.md"})"));
    EXPECT_EQ(op.title, QStringLiteral("读取文件 report.md"));
    EXPECT_EQ(op.icon, QStringLiteral("doc.text.magnifyingglass"));
    EXPECT_EQ(op.detail, QStringLiteral("read_text_file  /home/u/docs/report.md"));
    EXPECT_EQ(op.targetSummary, QStringLiteral("report.md"));
    EXPECT_EQ(op.actionTitle, QStringLiteral("读取文件"));
    EXPECT_EQ(op.sourceReadPaths, QStringList{QStringLiteral("/home/u/docs/report.md")});
    EXPECT_FALSE(op.started || op.state || op.isShell || op.codePreview);
    EXPECT_FALSE(op.id.isNull());
}

TEST(ChatOperation, ReadPathsFilteredForStudio)
{
    const auto op = ChatOperation::tool(QStringLiteral("read_multiple_files"),
                                        parse(R"({"paths":["a.txt","/home/u/.ssh/config","", ".env"]})"));
    EXPECT_EQ(op.sourceReadPaths, QStringList{QStringLiteral("a.txt")});
    // The studio's own rule: skipped folders, hidden pieces and binary kinds are left out too.
    const auto skipped = ChatOperation::tool(
        QStringLiteral("read_multiple_files"),
        parse(R"({"paths":["src/main.cpp","node_modules/x/index.js","/home/u/.cache/notes.txt","logo.png"]})"));
    EXPECT_EQ(skipped.sourceReadPaths, QStringList{QStringLiteral("src/main.cpp")});
    EXPECT_EQ(ChatOperation::tool(QStringLiteral("read_text_file"), parse(R"({"path":"dist/app.js"})")).sourceReadPaths,
              QStringList());
    EXPECT_FALSE(ChatOperation::tool(QStringLiteral("write_text_file"), parse(R"({"path":"a.txt"})")).sourceReadPaths);
}

TEST(ChatOperation, PathNames)
{
    EXPECT_EQ(ChatOperation::tool(QStringLiteral("list_directory"), parse(R"({"path":"."})")).title,
              QStringLiteral("查看目录 当前目录"));
    EXPECT_EQ(ChatOperation::tool(QStringLiteral("list_directory"), parse(R"({"path":".","base":"docs"})")).title,
              QStringLiteral("查看目录 docs"));
    // A non-text path does not fall back to filename.
    const auto noPath = ChatOperation::tool(QStringLiteral("save_text"), parse(R"({"path":1,"filename":"a.md"})"));
    EXPECT_EQ(noPath.title, QStringLiteral("生成文件"));
    EXPECT_EQ(noPath.detail, QStringLiteral("save_text"));
    const auto filename = ChatOperation::tool(QStringLiteral("save_text"), parse(R"({"filename":"out/a.md"})"));
    EXPECT_EQ(filename.title, QStringLiteral("生成文件 a.md"));

    const QString longPath = QString(200, u'a') + QStringLiteral("\n") + QString(199, u'b');
    QJsonObject arguments{{QStringLiteral("path"), longPath}};
    const auto op = ChatOperation::tool(QStringLiteral("read_text_file"), arguments);
    EXPECT_EQ(op.detail, QStringLiteral("read_text_file  ") + QString(200, u'a') + QStringLiteral(" ") + QString(119, u'b'));
}

TEST(ChatOperation, StreamingWriteRecord)
{
    const auto withOverride = ChatOperation::tool(QStringLiteral("write_text_file"), std::nullopt, QStringLiteral("report.md"));
    EXPECT_EQ(withOverride.detail, QStringLiteral("正在接收 write_text_file 的参数"));
    EXPECT_EQ(withOverride.targetSummary, QStringLiteral("report.md"));
    EXPECT_FALSE(withOverride.codePreview);
}

TEST(ChatOperation, WriteRecordCarriesPreview)
{
    const auto op = ChatOperation::tool(QStringLiteral("write_text_file"), parse(R"({"path":"a/b.py","content":"x\n"})"));
    ASSERT_TRUE(op.codePreview);
    EXPECT_EQ(op.codePreview->fileName, QStringLiteral("b.py"));
    EXPECT_FALSE(ChatOperation::tool(QStringLiteral("write_text_file"),
                                     parse(R"({"path":"/home/u/.aws/config","content":"[default]"})"))
                     .codePreview);
}

TEST(ChatOperation, ShellRecords)
{
    const auto plain = ChatOperation::shell(QStringLiteral("\n\ngit status\nrm -rf build"), QStringLiteral("执行终端命令"));
    EXPECT_EQ(plain.detail, QStringLiteral("git status"));
    EXPECT_EQ(plain.targetSummary, QStringLiteral("git status rm -rf build"));
    EXPECT_EQ(plain.icon, QStringLiteral("terminal"));
    EXPECT_EQ(plain.isShell, true);
    EXPECT_EQ(plain.actionTitle, QStringLiteral("执行终端命令"));

    const auto separator = ChatOperation::shell(QStringLiteral("echo a\u2028echo b"), QStringLiteral("t"));
    EXPECT_EQ(separator.detail, QStringLiteral("echo a"));
    EXPECT_EQ(ChatOperation::shell(QString(200, u'x'), QStringLiteral("t")).detail, QString(180, u'x'));
    EXPECT_EQ(ChatOperation::shell(QStringLiteral("\n\r\n"), QStringLiteral("t")).detail, QString());

    for (const char* command : {"curl -H \"AUTHORIZATION: Bearer x\" https://a.b", "mysql --user=root",
                                "git clone https://me:pw@host/repo", "echo sk-abc"}) {
        auto secret = ChatOperation::shell(QString::fromUtf8(command), QStringLiteral("t"));
        EXPECT_EQ(secret.detail, QStringLiteral("命令参数已隐藏")) << command;
        EXPECT_FALSE(secret.targetSummary) << command;
        secret.recordTerminalResult(0, QStringLiteral("all fine"), QStringLiteral("tail"));
        EXPECT_EQ(secret.outputPreview, CompactText(QStringLiteral("命令输出已隐藏"))) << command;
    }
}

TEST(ChatOperation, TerminalResults)
{
    ManualClock clock;
    auto op = ChatOperation::shell(QStringLiteral("make"), QStringLiteral("构建项目"));
    op.started = Timestamp::now();
    clock.advance(2500);
    op.recordTerminalResult(2, QStringLiteral("\x1b[31merror\x1b[0m\n"), std::nullopt);
    EXPECT_EQ(op.exitCode, 2);
    EXPECT_EQ(op.state, ChatOperation::State::failed);
    EXPECT_EQ(op.terminalStatus(), QStringLiteral("退出码 2"));
    EXPECT_EQ(op.outputPreview, CompactText(QStringLiteral("error")));
    EXPECT_DOUBLE_EQ(op.terminalDuration.value_or(-1), 2.5);

    op.recordTerminalResult(0, QStringLiteral("ignored"), QStringLiteral("given tail"));
    EXPECT_EQ(op.state, ChatOperation::State::applied);
    EXPECT_EQ(op.terminalStatus(), QStringLiteral("通过"));
    EXPECT_EQ(op.outputPreview, CompactText(QStringLiteral("given tail")));

    op.recordTerminalResult(-9, QStringLiteral("\n\n"), std::nullopt);
    EXPECT_EQ(op.terminalStatus(), QStringLiteral("退出码 -9"));
    EXPECT_FALSE(op.outputPreview);

    auto unstarted = ChatOperation::shell(QStringLiteral("ls"), QStringLiteral("t"));
    unstarted.recordTerminalResult(0, QString(), std::nullopt);
    EXPECT_FALSE(unstarted.terminalDuration);

    auto early = ChatOperation::shell(QStringLiteral("ls"), QStringLiteral("t"));
    early.started = Timestamp::now().addSeconds(30);
    early.recordTerminalResult(0, QString(), std::nullopt);
    EXPECT_EQ(early.terminalDuration, 0.0);
}

TEST(ChatOperation, ResultLabels)
{
    ChatOperation op = ChatOperation::tool(QStringLiteral("run_command"), parse(R"({"command":"ls"})"));
    EXPECT_FALSE(op.resultLabel());
    const std::pair<ChatOperation::State, const char*> rows[] = {{ChatOperation::State::draft, "草稿"},
                                                                 {ChatOperation::State::applied, "已完成"},
                                                                 {ChatOperation::State::failed, "失败"},
                                                                 {ChatOperation::State::interrupted, "已中断"}};
    for (const auto& [state, label] : rows) {
        op.state = state;
        EXPECT_EQ(op.resultLabel(), QString::fromUtf8(label));
    }
    op.state = ChatOperation::State::applied;
    op.codePreview = OperationCodePreview::makeWrite(QStringLiteral("a"), std::nullopt, QStringLiteral("x"));
    EXPECT_EQ(op.resultLabel(), QStringLiteral("已写入"));
}

// What a failed call told the model is kept on its record, bounded and with
// credentials masked, and told on hover below the technical line; the line
// itself, which callers match by the tool's name, is left as it was.
TEST(ChatOperation, FailureTextKeptBoundedAndToldBelowTheDetail)
{
    const QString longText = QStringLiteral("错").repeated(ChatOperation::failureTextLongest + 50);
    struct Row {
        const char* name;
        QString told;
        std::optional<QString> kept;
    };
    const Row rows[] = {
        {"plain", QStringLiteral("  文件不存在：/p/a.txt\n"), QStringLiteral("文件不存在：/p/a.txt")},
        {"empty", QString(), std::nullopt},
        {"blank", QStringLiteral(" \n\t "), std::nullopt},
        {"long", longText, longText.left(ChatOperation::failureTextLongest) + QStringLiteral("…")},
        {"credential", QStringLiteral("请求失败\nAuthorization: Bearer sk-abcdefghijklmnopqrstuvwx"),
         QStringLiteral("请求失败\n[敏感内容已隐藏]")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChatOperation op = ChatOperation::tool(QStringLiteral("read_text_file"), parse(R"({"path":"/p/a.txt"})"));
        const QString detail = op.detail;
        op.recordFailure(row.told);
        EXPECT_EQ(op.failureText().optional(), row.kept);
        EXPECT_EQ(op.detail, detail);
        EXPECT_EQ(op.resolvedDisplay(), ChatOperation::tool(QStringLiteral("read_text_file"), parse(R"({"path":"/p/a.txt"})")).resolvedDisplay());
        EXPECT_EQ(op.hoverText(), row.kept ? detail + QStringLiteral("\n\n") + *row.kept : detail);
    }
    ChatOperation bare;
    bare.recordFailure(QStringLiteral("失败了"));
    EXPECT_EQ(bare.hoverText(), QStringLiteral("失败了"));
}

struct DisplayRow {
    const char* name;
    const char* json;
    ChatOperation::Display display;
};

TEST(ChatOperation, ResolvedDisplay)
{
    const DisplayRow rows[] = {
        {"ShellTargetFromDetail",
         R"({"id":"00000000-0000-0000-0000-000000000001","title":"执行终端命令","icon":"x","detail":"ls -la","isShell":true})",
         {QStringLiteral("terminal"), QStringLiteral("执行终端命令"), QStringLiteral("ls -la")}},
        {"ShellHidden",
         R"({"id":"00000000-0000-0000-0000-000000000001","title":"t","actionTitle":"a","icon":"x","detail":"命令参数已隐藏","isShell":true})",
         {QStringLiteral("terminal"), QStringLiteral("a"), std::nullopt}},
        {"ToolWithAction",
         R"({"id":"00000000-0000-0000-0000-000000000001","title":"输入文本","actionTitle":"输入文本","icon":"character.cursor.ibeam","detail":"d","targetSummary":"hi"})",
         {QStringLiteral("keyboard"), QStringLiteral("输入文本"), QStringLiteral("hi")}},
        {"OlderCallTool",
         R"({"id":"00000000-0000-0000-0000-000000000001","title":"调用工具","icon":"wrench","detail":"web_search  天气 预报"})",
         {QStringLiteral("magnifyingglass"), QStringLiteral("联网检索"), QStringLiteral("天气 预报")}},
        {"OlderCallToolStreaming",
         R"({"id":"00000000-0000-0000-0000-000000000001","title":"调用工具","icon":"wrench","detail":"正在接收 x 的参数"})",
         {QStringLiteral("wrench"), QStringLiteral("调用工具"), std::nullopt}},
        {"OlderFileTitle",
         R"({"id":"00000000-0000-0000-0000-000000000001","title":"读取文件 a.md","icon":"doc","detail":"read_text_file  /x/a.md"})",
         {QStringLiteral("doc"), QStringLiteral("读取文件"), QStringLiteral("a.md")}},
        {"OlderPlain",
         R"({"id":"00000000-0000-0000-0000-000000000001","title":"整理","icon":"character.cursor.ibeam","detail":"x","targetSummary":"t"})",
         {QStringLiteral("keyboard"), QStringLiteral("整理"), QStringLiteral("t")}},
    };
    for (const DisplayRow& row : rows)
        EXPECT_EQ(ChatOperation::fromJson(parse(row.json)).resolvedDisplay(), row.display) << row.name;
    QJsonObject longQuery = parse(rows[3].json);
    longQuery.insert(QStringLiteral("detail"), QStringLiteral("web_search  ") + QString(60, u'q'));
    EXPECT_EQ(ChatOperation::fromJson(longQuery).resolvedDisplay().target, QString(48, u'q'));
}

TEST(ChatOperation, JsonRoundTripOfEveryField)
{
    ChatOperation op = ChatOperation::tool(QStringLiteral("edit_text_file"),
                                           parse(R"({"path":"src/a.cpp","old_text":"a","new_text":"b"})"));
    op.started = Timestamp{787654321.123456789};
    op.extras().note = QStringLiteral("note");
    op.extras().reasoning = QStringLiteral("thinking");
    op.extras().speakerID = QUuid::createUuid();
    op.isShell = false;
    op.sourceReadPaths = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    OperationVisualSnapshot snapshot;
    snapshot.source = OperationVisualSnapshot::Source::desktopApp;
    snapshot.appName = QStringLiteral("Files");
    snapshot.bundleID = QStringLiteral("org.gnome.Nautilus");
    snapshot.headline = QStringLiteral("h");
    snapshot.stageNote = QStringLiteral("s");
    snapshot.targetLabel = QStringLiteral("t");
    snapshot.image = ChatImageReference{QUuid::createUuid(), QStringLiteral("frame"), ChatImageReference::Format::jpg};
    snapshot.cursorX = 0.25;
    snapshot.cursorY = 0.75;
    snapshot.cursorPulse = true;
    op.extras().visualSnapshot = snapshot;
    op.outputPreview = QStringLiteral("out");
    op.exitCode = -2147483647 - 1;
    op.terminalDuration = 0.1 + 0.2;
    op.extras().draftToolName = QStringLiteral("write_text_file");
    op.extras().applyNote = QStringLiteral("已写入 1 个文件。");
    op.extras().keptVersions = QStringLiteral("/tmp/versions");
    op.extras().failureText = QStringLiteral("无法写入 a.py：磁盘已满");
    op.state = ChatOperation::State::interrupted;
    op.codePreview->isFileSnapshot = true;
    op.codePreview->baselineUnavailable = false;
    op.codePreview->createdNewFile = true;

    const QByteArray text = QJsonDocument(op.toJson()).toJson();
    const ChatOperation back = ChatOperation::fromJson(QJsonDocument::fromJson(text).object());
    EXPECT_EQ(back, op);
    EXPECT_EQ(QJsonDocument(back.toJson()).toJson(), text);
    EXPECT_EQ(op.toJson().keys().size(), 22);
}

TEST(ChatOperation, MinimalAndBrokenRecords)
{
    const QJsonObject minimal = parse(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","title":"t","icon":"i","detail":"d"})");
    const ChatOperation op = ChatOperation::fromJson(minimal);
    EXPECT_EQ(op.toJson(), minimal);
    EXPECT_FALSE(op.started || op.note() || op.state || op.codePreview || op.exitCode);

    for (const char* key : {"id", "title", "icon", "detail"}) {
        QJsonObject broken = minimal;
        broken.remove(QLatin1String(key));
        EXPECT_THROW(ChatOperation::fromJson(broken), JsonDecodeError) << key;
    }
    const char* const badValues[] = {R"({"state":"done"})", R"({"exitCode":1.5})", R"({"exitCode":4294967296})",
                                     R"({"isShell":"yes"})", R"({"sourceReadPaths":[1]})",
                                     R"({"visualSnapshot":{"source":"tv","appName":"a","headline":"h"}})",
                                     R"({"codePreview":{"kind":"write"}})"};
    for (const char* extra : badValues) {
        QJsonObject broken = minimal;
        const QJsonObject added = parse(extra);
        for (const QString& key : added.keys())
            broken.insert(key, added.value(key));
        EXPECT_THROW(ChatOperation::fromJson(broken), JsonDecodeError) << extra;
    }
}

}  // namespace
