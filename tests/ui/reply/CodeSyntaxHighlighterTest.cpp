/*
 * Checks how code text is split into coloured tokens and into lines. The table-driven tests
 * flatten a document's tokens to strings and compare them with the expected list, so kind, text
 * and order are checked together. The other tests look at the document itself: when it is shared
 * between calls, where its lines break, how a token over several lines is divided, and what
 * happens to very large text.
 */
#include "ui/reply/CodeSyntaxHighlighter.h"

#include <gtest/gtest.h>

namespace {

using namespace CodeSyntaxTokenizer;

// "class:text" for each coloured token.
QStringList coloured(const QString& text, const QString& language)
{
    QStringList out;
    const auto doc = CodeSyntaxHighlighter::document(text, language);
    // Start and length are offsets into the whole text here, while the tokens under a line count
    // from that line's start.
    for (const auto& t : doc->tokens())
        out.append(className(t.kind) + u':' + text.mid(t.start, t.length));
    return out;
}

// PrintTo makes a failing case print its name instead of the raw bytes of the row.
struct Row {
    const char* name;
    const char* language;
    const char* text;
    QStringList tokens;
    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

class Highlight : public testing::TestWithParam<Row> {};

TEST_P(Highlight, Tokens)
{
    const Row& row = GetParam();
    EXPECT_EQ(coloured(QString::fromUtf8(row.text), QString::fromUtf8(row.language)), row.tokens);
}

// Tokens are listed in text order and uncoloured text is left out, so an empty list means nothing
// is coloured. A word before a parenthesis is a call, as Value in Value(1), unless it is a
// keyword, as if in "if (a)". A tab may stand between the word and the parenthesis, but a newline
// may not: foo is a call and bar is not.
const Row kRows[] = {
    {"UnknownLanguage", "kotlin", "val x = 1", {}},
    {"EmptyLanguage", "", "if (x) {}", {}},
    {"SwiftCallBeatsType", "Swift", "let v = Value(1)", {"keyword:let", "call:Value", "number:1"}},
    {"KeywordBeforeParen", "swift", "if (a) { }", {"keyword:if"}},
    {"PythonNoneTrueKeywords", "PY", "x = None or True # 注释 if", {"keyword:None", "keyword:or", "keyword:True", "comment:# 注释 if"}},
    {"PythonTripleUnterminated", "py", "s = '''abc\nif", {"string:'''abc\nif"}},
    {"UnterminatedQuoteToLineEnd", "js", "a = \"open\nb", {"string:\"open", }},
    {"Numbers", "go", "0x1F 0b1010 1_000 3.14e-2", {"number:0x1F", "number:0b1010", "number:1_000", "number:3.14e-2"}},
    {"CallWithTabNotNewline", "rs", "foo\t(1)\nbar\n(2)", {"call:foo", "number:1", "number:2"}},
    {"CssPropertyAndImportant", "css", "@media { color: red !important; width: 12px }",
     {"type:@media", "type:color", "keyword:important", "type:width"}},
    {"SqlCaseInsensitive", "sql", "SELECT name FROM t -- c", {"keyword:SELECT", "type:name", "keyword:FROM", "type:t", "comment:-- c"}},
    {"JsTagAndComparison", "tsx", "<div>a<b</div>", {"tag:<div", "tag:<b", "tag:</div"}},
    {"JsBacktickToEnd", "js", "x = `a\nb", {"string:`a\nb"}},
    {"RustLifetimeIsString", "rs", "fn f<'a>(x: &'a str)", {"keyword:fn", "string:'a>(x: &'"}},
    {"MarkupNoKeywords", "html", "<!-- c --><p>Hello</p>", {"comment:<!-- c -->", "tag:<p", "type:Hello", "tag:</p"}},
    {"ShellHashAndString", "zsh", "echo \"$HOME\" # x", {"keyword:echo", "string:\"$HOME\"", "comment:# x"}},
    {"JsonWords", "json", "{\"a\": true, \"b\": null}", {"string:\"a\"", "keyword:true", "string:\"b\"", "keyword:null"}},
    {"NoNesting", "swift", "// let x = \"s\"", {"comment:// let x = \"s\""}},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, Highlight, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodeSyntaxHighlighter, CacheAndLines)
{
    const QString text = QStringLiteral("a\r\nb\u2028c\u0085d\n");
    const auto first = CodeSyntaxHighlighter::document(text, QStringLiteral("swift"));
    // The same text and language give back the same document, not just an equal one. The language
    // is compared as written, so "Swift" gets its own document although it is coloured as Swift
    // too.
    EXPECT_EQ(first, CodeSyntaxHighlighter::document(text, QStringLiteral("swift")));
    EXPECT_NE(first, CodeSyntaxHighlighter::document(text, QStringLiteral("Swift")));
    QStringList lines;
    for (const auto& line : first->lines())
        lines.append(line.text);
    // The carriage return and newline pair is one break, and the newline at the end opens a last,
    // empty line.
    EXPECT_EQ(lines, (QStringList{"a", "b", "c", "d", ""}));

    const auto empty = CodeSyntaxHighlighter::document(QString(), QStringLiteral("c"));
    ASSERT_EQ(empty->lines().size(), 1);
    EXPECT_TRUE(empty->lines()[0].text.isEmpty());

    // A comment over two lines is coloured on both, clipped to each line.
    const auto block = CodeSyntaxHighlighter::document(QStringLiteral("x /* a\nb */ y"), QStringLiteral("go"));
    ASSERT_EQ(block->lines().size(), 2);
    ASSERT_EQ(block->lines()[0].tokens.size(), 1);
    EXPECT_EQ(block->lines()[0].tokens[0].start, 2);
    EXPECT_EQ(block->lines()[1].tokens[0].length, 4);
}

// The count that sizes a code card before it is made is the count of lines it then shows.
TEST(CodeSyntaxHighlighter, LineCountAgreesWithTheDocument)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("one line"),
        QStringLiteral("a\r\nb\rc\n"),
        QStringLiteral("\n\n"),
        QStringLiteral("page\fbreak\vtab"),
        QStringLiteral("a\u2028b\u2029c\u0085d"),
        QStringLiteral("\r\r\n\n"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CodeSyntaxHighlighter::lineCount(text), CodeSyntaxHighlighter::document(text, QStringLiteral("c"))->lines().size());
    }
}

TEST(CodeSyntaxHighlighter, OversizedTextIsStillColoured)
{
    // 8 x 1.6 MB is beyond the cache's whole budget.
    const QString big = QStringLiteral("let /*") + QString(1600000, u'a');
    const auto doc = CodeSyntaxHighlighter::document(big, QStringLiteral("swift"));
    // The unclosed comment runs to the end of the text. It starts after "let ", at 4, so its
    // length is the whole size less 4.
    ASSERT_EQ(doc->tokens().size(), 2);
    EXPECT_EQ(doc->tokens()[1].length, big.size() - 4);
}

}  // namespace
