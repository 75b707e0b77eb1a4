/*
 * Runs an edit call's three pure steps on in-memory data: reading hunks from JSON arguments,
 * applying a hunk to a file's bytes, and wording the hint that points at the nearest line. Each
 * step has its own table of rows and one parameterised test that feeds a row in and compares the
 * outcome, including the exact text of a refusal. Rows share no state, so they can run in any
 * order. A separate test chains two hunks by hand, passing the bytes of one call into the next.
 */
#include "FileTestSupport.h"

#include "base/Errors.h"
#include "files/SurgicalEdit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace filetest;

namespace {

// Refusal for the shape of the whole call: an empty or malformed edits array, or one mixed with
// top-level hunk fields. Faults inside a single hunk get hunkMessage instead.
const QString kEditsMessage = QStringLiteral("请提供非空 edits 数组，或单独提供 old_text 和 new_text。");

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

struct ParseRow {
    const char* name;
    const char* arguments;
    QString error;          // empty: parses
    QStringList expected;   // old|new|all per hunk
    friend void PrintTo(const ParseRow& row, std::ostream* out) { *out << row.name; }
};

// n is the hunk's place counted from 1; a call with top-level fields and no array reports its one
// hunk as 1.
QString hunkMessage(int n)
{
    return QStringLiteral("第 ") + QString::number(n) + QStringLiteral(" 处修改需要有效原文和不同的新内容。");
}

}  // namespace

class EditParseTest : public ::testing::TestWithParam<ParseRow> {};

TEST_P(EditParseTest, ReadsHunksByAlias)
{
    const ParseRow& row = GetParam();
    const QJsonObject arguments = json(row.arguments);
    // A refusal row ends here, so its expected list is not looked at and stays empty.
    if (!row.error.isEmpty()) {
        EXPECT_EQ(messageOf([&] { LocalFiles::EditHunk::parse(arguments); }), row.error);
        return;
    }
    // Each hunk is flattened to one string, so order and number of hunks are checked in a single
    // comparison. Row texts must not contain a bar, or two different hunks could read the same.
    QStringList got;
    for (const LocalFiles::EditHunk& hunk : LocalFiles::EditHunk::parse(arguments))
        got.append(hunk.oldText + QLatin1Char('|') + hunk.newText + QLatin1Char('|') + (hunk.replaceAll ? QStringLiteral("all") : QStringLiteral("one")));
    EXPECT_EQ(got, row.expected);
}

// An empty new text is a valid deletion, while a missing one is refused. With edits present, even
// replace_all set to false is refused, since its presence counts and not its value. An alias
// holding a non-string is skipped for the next: old_text 5 with oldText "a" reads as "a".
INSTANTIATE_TEST_SUITE_P(
    Edits, EditParseTest,
    ::testing::Values(
        ParseRow{"TopLevel", R"({"path":"a","old_text":"x","new_text":"y"})", {}, {"x|y|one"}},
        ParseRow{"OldStringAliases", R"({"old_string":"x","new_string":"y","replace_all":true})", {}, {"x|y|all"}},
        ParseRow{"TargetReplacement", R"({"target":"x","replacement":""})", {}, {"x||one"}},
        ParseRow{"OldTextWinsOverOldString", R"({"old_text":"a","old_string":"b","new_text":"c"})", {}, {"a|c|one"}},
        ParseRow{"NonTextAliasPassedOver", R"({"old_text":5,"oldText":"a","new_text":"c"})", {}, {"a|c|one"}},
        ParseRow{"EditsArrayInOrder", R"({"edits":[{"old_text":"a","new_text":"b"},{"old_string":"c","new_string":"d"}]})", {},
                 {"a|b|one", "c|d|one"}},
        ParseRow{"EditsMixedWithTopLevel", R"({"edits":[{"old_text":"a","new_text":"b"}],"old_text":"a"})", kEditsMessage, {}},
        ParseRow{"EditsMixedWithReplaceAll", R"({"edits":[{"old_text":"a","new_text":"b"}],"replace_all":false})", kEditsMessage, {}},
        ParseRow{"EditsEmpty", R"({"edits":[]})", kEditsMessage, {}},
        ParseRow{"EditsNotObjects", R"({"edits":["a"]})", kEditsMessage, {}},
        ParseRow{"EditsNotArray", R"({"edits":{"old_text":"a","new_text":"b"}})", kEditsMessage, {}},
        ParseRow{"ReplaceAllAsText", R"({"old_text":"a","new_text":"b","replace_all":"true"})", hunkMessage(1), {}},
        ParseRow{"SameTexts", R"({"old_text":"a","new_text":"a"})", hunkMessage(1), {}},
        ParseRow{"EmptyOld", R"({"old_text":"","new_text":"a"})", hunkMessage(1), {}},
        ParseRow{"NoNew", R"({"old_text":"a"})", hunkMessage(1), {}},
        ParseRow{"NulInNew", R"({"old_text":"a","new_text":"b\u0000"})", hunkMessage(1), {}},
        ParseRow{"SecondHunkBad", R"({"edits":[{"old_text":"a","new_text":"b"},{"old_text":"c"}]})", hunkMessage(2), {}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ApplyRow {
    const char* name;
    QByteArray file;
    QString oldText;
    QString newText;
    bool replaceAll;
    QByteArray expected;  // the new bytes when error is empty
    // Places replaced, which can be fewer than the places matched when matches overlap; refusal
    // rows leave it 0.
    int count;
    QString error;
    friend void PrintTo(const ApplyRow& row, std::ostream* out) { *out << row.name; }
};

const QString kAmbiguousExact = QStringLiteral("原文匹配到多处，未修改文件。请附上更多相邻代码上下文，或显式传 replace_all=true。");
// Given when whole lines match apart from trailing blanks in several places; exact matches in
// several places get the longer message above.
const QString kAmbiguousLines = QStringLiteral("原文匹配到多处，未修改文件。");
const QString kNoMatch = QStringLiteral("原文没有匹配，未修改文件。");

}  // namespace

class SurgicalEditTest : public ::testing::TestWithParam<ApplyRow> {};

TEST_P(SurgicalEditTest, MatchesInThreeStages)
{
    const ApplyRow& row = GetParam();
    if (!row.error.isEmpty()) {
        EXPECT_EQ(messageOf([&] { LocalFiles::applySurgicalEdit(row.file, row.oldText, row.newText, row.replaceAll); }), row.error);
        return;
    }
    const LocalFiles::EditResult result = LocalFiles::applySurgicalEdit(row.file, row.oldText, row.newText, row.replaceAll);
    EXPECT_EQ(result.bytes, row.expected);
    EXPECT_EQ(result.count, row.count);
}

// Matching goes from exact text, to the file's own line endings, to whole lines compared without
// trailing blanks; leading blanks still count. In "aaa", "aa" is found at 0 and 1, so a single
// edit is ambiguous, yet replacing all goes left to right without overlap and gives "ba" with
// count 1. The oversized row would turn 1025 one-byte matches into 1024 bytes each, 1,049,600 in
// all.
INSTANTIATE_TEST_SUITE_P(
    Edits, SurgicalEditTest,
    ::testing::Values(
        ApplyRow{"ExactOnce", "int a = 1;\nint b = 2;\n", "b = 2", "b = 3", false, "int a = 1;\nint b = 3;\n", 1, {}},
        ApplyRow{"ExactTwiceRefused", "x();\nx();\n", "x();", "y();", false, {}, 0, kAmbiguousExact},
        ApplyRow{"OverlappingCountsTwice", "aaa", "aa", "b", false, {}, 0, kAmbiguousExact},
        ApplyRow{"OverlappingReplaceAllOnce", "aaa", "aa", "b", true, "ba", 1, {}},
        ApplyRow{"ReplaceAllCounts", "x x x", "x", "yy", true, "yy yy yy", 3, {}},
        ApplyRow{"DeleteText", "keep drop keep", " drop", "", false, "keep keep", 1, {}},
        ApplyRow{"LfOldOnCrlfFile", "one\r\ntwo\r\nthree\r\n", "one\ntwo\n", "uno\ndos\n", false, "uno\r\ndos\r\nthree\r\n", 1, {}},
        ApplyRow{"CrlfOldOnLfFile", "one\ntwo\n", "one\r\ntwo", "1\r\n2", false, "1\n2\n", 1, {}},
        ApplyRow{"TrailingBlanksMatchWholeLines", "if (x) {   \n\tcall();\t\n}\n", "if (x) {\n\tcall();\n", "if (y) {\n\tgo();\n", false,
                 "if (y) {\n\tgo();\n}\n", 1, {}},
        ApplyRow{"TrailingBlanksOnCrlfFile", "a  \r\nb\r\nc\r\n", "a\nb\n", "A\nB\n", false, "A\r\nB\r\nc\r\n", 1, {}},
        ApplyRow{"LineMatchKeepsCarriageReturn", "first  \r\nsecond\r\n", "first\t", "1st", false, "1st\r\nsecond\r\n", 1, {}},
        ApplyRow{"LeadingBlanksStaySignificant", "  indented\n", "indented \n", "x\n", false, {}, 0, kNoMatch},
        ApplyRow{"OldWithFeedMissesLastLine", "a\nlast", "last \n", "end\n", false, {}, 0, kNoMatch},
        ApplyRow{"LinesTwiceRefused", "x \ny\nx \ny\n", "x\ny\n", "z\n", false, {}, 0, kAmbiguousLines},
        ApplyRow{"LinesReplaceAll", "x \ny\nx \ny\n", "x\ny\n", "z\n", true, "z\nz\n", 2, {}},
        ApplyRow{"NoMatch", "alpha\n", "beta", "gamma", false, {}, 0, kNoMatch},
        ApplyRow{"ReplaceAllTooLarge", QByteArray(1025, 'a'), "a", QString(1024, u'b'), true, {}, 0,
                 QStringLiteral("修改后超出文本文件大小范围。")}),
    [](const auto& info) { return std::string(info.param.name); });

// "two" exists only in the first call's result, so matching the second hunk against the starting
// bytes would find nothing.
TEST(SurgicalEdit, HunksApplyInOrderToThePreviousResult)
{
    QByteArray bytes = "value = 1\n";
    bytes = LocalFiles::applySurgicalEdit(bytes, QStringLiteral("1"), QStringLiteral("two"), false).bytes;
    bytes = LocalFiles::applySurgicalEdit(bytes, QStringLiteral("two"), QStringLiteral("3"), false).bytes;
    EXPECT_EQ(bytes, "value = 3\n");
}

namespace {

struct HintRow {
    const char* name;
    QString text;
    QString old;
    int lines;
    int line;
    int start;
    int end;
    friend void PrintTo(const HintRow& row, std::ostream* out) { *out << row.name; }
};

QString hundredLines()
{
    QStringList lines;
    for (int i = 1; i <= 100; ++i)
        lines.append(i == 50 ? QStringLiteral("fn compute_total(items)") : QStringLiteral("line %1").arg(i));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

class LineHintTest : public ::testing::TestWithParam<HintRow> {};

TEST_P(LineHintTest, PointsAtTheLineSharingMostWords)
{
    const HintRow& row = GetParam();
    // Chained arg calls fill the lowest-numbered marker left, so the order must stay total, line,
    // start, end.
    const QString expected = QStringLiteral("文件共 %1 行，请检查第 %2 行附近，用 read_text_file(start_line=%3, end_line=%4, line_numbers=true) 核对。")
                                 .arg(row.lines)
                                 .arg(row.line)
                                 .arg(row.start)
                                 .arg(row.end);
    EXPECT_EQ(LocalFiles::lineHint(row.text, row.old), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, LineHintTest,
    ::testing::Values(HintRow{"OneLineNoFinalNewline", QStringLiteral("only"), QStringLiteral("other"), 1, 1, 1, 1},
                      HintRow{"BestOfAHundred", hundredLines(), QStringLiteral("compute_total(items, tax)"), 100, 50, 45, 60},
                      HintRow{"FinalNewlineAddsALine", QStringLiteral("a\nb\n"), QStringLiteral("b"), 3, 2, 1, 3},
                      HintRow{"FirstOfEqualLines", QStringLiteral("x y\nx y\n"), QStringLiteral("y"), 3, 1, 1, 3},
                      HintRow{"AllNewlineKinds", QStringLiteral("a\r\nb\rc\u2028target"), QStringLiteral("target"), 4, 4, 1, 4},
                      HintRow{"HanWords", QStringLiteral("其他\n计算总额\n"), QStringLiteral("计算总额"), 3, 2, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });
