#include "studio/StudioAutoVerifier.h"

#include "base/Errors.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using StudioAutoVerifier::File;

struct CheckRow {
    const char* name;
    const char* extension;
    const char* text;
    const char* verdict;  // null: expect failure
    const char* failure;  // the failure message, or its start when prefix is set
    bool prefix = false;
};

void PrintTo(const CheckRow& row, std::ostream* os)
{
    *os << row.name;
}

class Check : public testing::TestWithParam<CheckRow> {};

TEST_P(Check, GivesVerdictOrMessage)
{
    const CheckRow& row = GetParam();
    const QString text = QString::fromUtf8(row.text);
    const QString extension = QString::fromUtf8(row.extension);
    if (row.verdict) {
        EXPECT_EQ(StudioAutoVerifier::check(text, extension), QString::fromUtf8(row.verdict));
        return;
    }
    try {
        const QString verdict = StudioAutoVerifier::check(text, extension);
        ADD_FAILURE() << "passed: " << verdict.toStdString();
    } catch (const WorkspaceError& error) {
        if (row.prefix)
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(row.failure))) << error.message().toStdString();
        else
            EXPECT_EQ(error.message(), QString::fromUtf8(row.failure));
    }
}

const CheckRow kChecks[] = {
    {"blank", "txt", " \n\t ", nullptr, "文件内容为空"},
    {"fenced_markdown", "md", "```\ntext\n```", nullptr, "文件包含 Markdown 围栏"},
    {"fence_at_end_only", "py", "print(1)\n```", nullptr, "文件包含 Markdown 围栏"},
    {"plain_text", "txt", "hello", "文本非空且无外层围栏", nullptr},
    {"no_extension", "", "hello", "文本非空且无外层围栏", nullptr},
    {"cjs_only_common_checks", "cjs", "function (", "文本非空且无外层围栏", nullptr},
    {"script_passes", "js", "const a = 1;\nfunction f() { return a; }", "JavaScript 语法通过", nullptr},
    {"script_top_level_return", "js", "return 1;", "JavaScript 语法通过", nullptr},
    {"exported_declarations_compile", "js", "export const a = 1;\nexport function f() { return a; }",
     "JavaScript 语法通过", nullptr},
    {"import_not_compiled", "js", "import x from './x.js';\nx(", "ES 模块仅检查非空文本与围栏", nullptr},
    {"mjs_is_module", "mjs", "await load();", "ES 模块仅检查非空文本与围栏", nullptr},
    {"script_syntax_error", "js", "function f( {", nullptr, "SyntaxError", true},
    {"json_object", "json", "{\"a\": [1, 2]}", "JSON 格式通过", nullptr},
    {"json_number", "json", "42", "JSON 格式通过", nullptr},
    {"json_string", "json", "\"x\"", "JSON 格式通过", nullptr},
    {"json_two_values", "json", "1, 2", nullptr, "JSON 顶层应只有一个值"},
    {"json_trailing_comma", "json", "[1, 2,]", nullptr, "", true},
    {"xml_passes", "xml", "<a><b/></a>", "XML 格式通过", nullptr},
    {"plist_broken", "plist", "<a>\n<b>\n</a>", nullptr, "XML 第 3 行格式错误"},
    {"external_entity_not_loaded", "xml",
     "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", "XML 格式通过",
     nullptr},
    {"svg_passes", "svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>", "页面结构及 0 段内联脚本语法通过",
     nullptr},
    {"svg_upper_case_root", "svg", "<SVG><rect/></SVG>", nullptr, "未找到 SVG 根元素"},
    {"svg_malformed", "svg", "<svg>\n<g>\n</svg>", nullptr, "XML 第 3 行格式错误"},
    {"page_counts_scripts", "html",
     "<!doctype html><html><body><script>let a = 1;</script>"
     "<script type=\"text/template\">{{ x </script><script src=\"a.js\"></script></body></html>",
     "页面结构及 1 段内联脚本语法通过", nullptr},
    {"page_fourth_script_broken", "html",
     "<html><body><script>let a = 1;</script><script type=\"text/x-tmpl\">(</script>"
     "<script src=\"a.js\"></script><script>let = ;</script></body></html>",
     nullptr, "脚本 #4 ", true},
    {"page_module_skipped", "html", "<html><script type=module>import a from './a.js'</script></html>",
     "页面结构及 0 段内联脚本语法通过（跳过 1 个 ES 模块）", nullptr},
    {"page_unclosed_script", "html", "<html><script>let a;</html>", nullptr, "script 标签未配对"},
    {"page_script_in_comment_ignored", "html", "<html><!-- <script>( </script> <script> --></html>",
     "页面结构及 0 段内联脚本语法通过", nullptr},
    {"fragment_paragraph", "htm", "<p>hi</p>", "页面结构及 0 段内联脚本语法通过", nullptr},
    {"page_without_marker", "html", "<span>hi</span>", nullptr, "未找到 HTML 页面标记"},
    {"self_closing_svg", "html", "<div><svg/></div>", "页面结构及 0 段内联脚本语法通过", nullptr},
    {"unclosed_html", "html", "<html><body></body>", nullptr, "html 标签未配对"},
    {"endless_loop_only_compiled", "html", "<html><script>while(true){}</script></html>",
     "页面结构及 1 段内联脚本语法通过", nullptr},
    {"python_hash_comment", "py", "x = (1  # )\n)\ny = '(' + \"[\"", "文本与括号结构通过（未运行代码）", nullptr},
    {"python_slashes_not_comment", "py", "x = 1 // (2", nullptr, "缺少闭合符号 )"},
    {"c_comments_and_literals", "c", "int f() { /* ( */ return ')' + \"{\"; } // [", "文本与括号结构通过（未运行代码）",
     nullptr},
    {"paren_closed_by_bracket", "ts", "f(1]", nullptr, "括号不匹配"},
    {"unclosed_paren", "go", "func f() { g(", nullptr, "缺少闭合符号 )"},
    {"rust_lifetimes", "rs", "fn f<'a>(x: &'a str) -> &'a str { let c = '}'; x }", "文本与括号结构通过（未运行代码）",
     nullptr},
    {"rust_escaped_char", "rs", "fn f() { let c = '\\''; let d = '\\u{7D}'; }", "文本与括号结构通过（未运行代码）",
     nullptr},
    {"rust_unbalanced", "rs", "fn f<'a>(x: &'a str) { (", nullptr, "缺少闭合符号 )"},
};

INSTANTIATE_TEST_SUITE_P(StudioAutoVerifier, Check, testing::ValuesIn(kChecks),
                         [](const testing::TestParamInfo<CheckRow>& info) { return std::string(info.param.name); });

TEST(StudioAutoVerifier, VerifiesEveryFileInOrder)
{
    EXPECT_EQ(StudioAutoVerifier::verify(QList<File>{}).status, 0);
    EXPECT_TRUE(StudioAutoVerifier::verify(QList<File>{}).output.isEmpty());

    const ProjectResult result = StudioAutoVerifier::verify({
        {QStringLiteral("notes.txt"), QStringLiteral("  ")},
        {QStringLiteral("src/App.JS"), QStringLiteral("let a = 1;")},
        {QStringLiteral("data.json"), QStringLiteral("[1,]")},
    });
    EXPECT_EQ(result.status, 1);
    const QStringList lines = result.output.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("✕ notes.txt · 文件内容为空"));
    EXPECT_EQ(lines[1], QStringLiteral("✓ src/App.JS · JavaScript 语法通过"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("✕ data.json · "))) << lines[2].toStdString();
    EXPECT_FALSE(result.terminalTail.has_value());
    EXPECT_FALSE(result.truncated);
}

// Running it would never return.
TEST(StudioAutoVerifier, EndlessLoopIsCompiledNotRun)
{
    EXPECT_EQ(StudioAutoVerifier::verify({{QStringLiteral("a.js"), QStringLiteral("while(true){}")}}).status, 0);
}

// Syntax the engine may not know yet is confirmed by node where it is installed.
TEST(StudioAutoVerifier, LaterSyntaxPassesWithNode)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "node is not installed";
    EXPECT_TRUE(StudioAutoVerifier::javascript(
        QStringLiteral("class A { x = 1; }\nasync function f() { await g(); }"), false));
    EXPECT_THROW(StudioAutoVerifier::javascript(QStringLiteral("class A { x = ; }"), false), WorkspaceError);
}

}  // namespace
