/*
 * Checks how reply text is split into blocks, by a full parse and by a stream fed growing
 * prefixes. The table of fixtures pins the full parse: each block is flattened to one string by
 * describe, so kind, payload, gap and text are compared together. The stream tests then take the
 * full parse as their reference and require the same blocks after each update. They also limit the
 * index that update returns, which tells from which block on the list may have changed. Table cell
 * splitting is tested on its own.
 */
#include "markdown/ReplyBlock.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// "kind:payload@gap=text", one per block; tables as "table:L,T@0=h1|h2;r1|r2".
QStringList describe(const QList<ReplyBlock>& blocks)
{
    QStringList out;
    for (const auto& b : blocks) {
        QString kind;
        QString text = b.text;
        switch (b.style.kind) {
        case ReplyBlock::Kind::heading: kind = QStringLiteral("h%1").arg(b.style.level); break;
        case ReplyBlock::Kind::item: kind = QStringLiteral("item:%1:%2").arg(b.style.marker).arg(b.style.depth); break;
        case ReplyBlock::Kind::code: kind = QStringLiteral("code:") + b.style.language; break;
        case ReplyBlock::Kind::paragraph: kind = QStringLiteral("p"); break;
        case ReplyBlock::Kind::quote: kind = QStringLiteral("quote"); break;
        case ReplyBlock::Kind::rule: kind = QStringLiteral("rule"); break;
        case ReplyBlock::Kind::table: {
            QStringList cols;
            // Anything that is neither leading nor center is written as T, so columns aligned
            // ":--" and "--:" give "L,T".
            for (auto a : b.style.table.columns)
                cols.append(a == ReplyTable::Alignment::leading ? "L" : a == ReplyTable::Alignment::center ? "C" : "T");
            kind = QStringLiteral("table:") + cols.join(u',');
            QStringList rows{b.style.table.header.join(u'|')};
            for (const auto& r : b.style.table.rows)
                rows.append(r.join(u'|'));
            // A table's text is replaced by its cells: header a, b and one row 1, 2 become
            // "a|b;1|2". Pipes inside a cell are not escaped, so "`a|b`|c|d" in the fixtures
            // stands for two cells, not four.
            text = rows.join(u';');
            break;
        }
        }
        // A level 1 heading T at the start of a reply comes out as "h1@0=T". Kinds without a
        // payload, such as rule, have only their name before the "@".
        out.append(kind + u'@' + QString::number(b.gap) + u'=' + text);
    }
    return out;
}

// Another test file declares a Row and kRows too; the unnamed namespace keeps the two apart when
// they are linked into one program.
struct Row {
    const char* name;
    const char* input;
    QStringList expected;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

class ReplyBlockParse : public testing::TestWithParam<Row> {};

TEST_P(ReplyBlockParse, Blocks)
{
    const Row& row = GetParam();
    EXPECT_EQ(describe(ReplyBlock::parse(QString::fromUtf8(row.input))), row.expected);
}

// In these rows the first block has gap 0 and a later code block 8. Any other block has 10 after a
// blank line, a heading or a code block, and otherwise 3. Thus "a\n\nb" gives p@0 and p@10, while
// "text\n## T ##" gives h2@3. Item depth follows the leading spaces: 2 give depth 1 and 9 give
// depth 4, but a tab gives 0. A number of 8 digits still marks an item; with 9 digits the line is
// plain text.
const Row kRows[] = {
    {"Empty", "", {}},
    {"BlankLinesOnly", "\n\n  \n", {}},
    {"OneLine", "hello", {"p@0=hello"}},
    {"TwoLinesJoinKeepIndent", "a\n  b  ", {"p@0=a\n  b  "}},
    {"BlankSeparatesParagraphs", "a\n\nb", {"p@0=a", "p@10=b"}},
    {"CarriageReturns", "a\r\nb\rc", {"p@0=a\nb\nc"}},
    {"HeadingThenText", "# T\ntext", {"h1@0=T", "p@10=text"}},
    {"TextThenHeading", "text\n## T ##", {"p@0=text", "h2@3=T ##"}},
    {"NotHeadings", "#tag\n#\n####### x", {"p@0=#tag\n#\n####### x"}},
    {"Bullets", "- a\n- b\n\n* c", {"item:•:0@0=a", "item:•:0@3=b", "item:•:0@10=c"}},
    {"Depths", "  - a\n         - b\n\t- c", {"item:•:1@0=a", "item:•:4@3=b", "item:•:0@3=c"}},
    {"OrderedMarkers", "1) a\n12345678. b\n123456789. c\n1.x", {"item:1):0@0=a", "item:12345678.:0@3=b", "p@3=123456789. c\n1.x"}},
    {"HanNumeralMarker", "一. 第一", {"item:一.:0@0=第一"}},
    {"ItemContinuation", "- a\n   more\nnext", {"item:•:0@0=a\nmore", "p@3=next"}},
    {"Quotes", "> a\n> b\n>c\n\n> d", {"quote@0=a\nb", "p@3=>c", "quote@10=d"}},
    {"Rules", "text\n---\n* * *\n_ _ _\n--", {"p@0=text", "rule@3=", "rule@3=", "rule@3=", "p@3=--"}},
    {"FenceNoLanguage", "```\nx\n```", {"code:@0=x"}},
    {"FenceClosesIndentedLonger", "```py extra words\n  x\n   `````", {"code:py@0=  x"}},
    {"NestedFenceInTilde", "~~~md\n```\ninner\n```\n~~~\nafter", {"code:md@0=```\ninner\n```", "p@10=after"}},
    {"FourBacktickFenceKeepsThree", "````\n```js\n````", {"code:@0=```js"}},
    {"EmptyFence", "```\n```", {"code:@0="}},
    {"UnclosedFenceStreaming", "see\n```cpp\nint a;\nint b", {"p@0=see", "code:cpp@8=int a;\nint b"}},
    {"FenceOnLastLine", "x\n```", {"p@0=x", "code:@8="}},
    {"InlineSpanNotFence", "```code``` here", {"p@0=```code``` here"}},
    {"AttachedFence", "示例如下：```python\nprint(1)\n```", {"p@0=示例如下：", "code:python@8=print(1)"}},
    {"AttachedFenceNeedsSeparator", "word```python\nx", {"p@0=word```python\nx"}},
    {"LaterCodeGap", "# H\n```\nx\n```\n```\ny\n```", {"h1@0=H", "code:@8=x", "code:@8=y"}},
    {"Table", "|a|b|\n|:--|--:|\n|1|2|\n\nafter", {"table:L,T@0=a|b;1|2", "p@10=after"}},
    {"TablePadsCutsAndBareRow", "a | b\n--- | :-:\n1\n1|2|3\nfree", {"table:L,C@0=a|b;1|;1|2;free|"}},
    {"TableEscapedPipeAndCodeSpan", "h1 | h2\n-|-\n`a|b` | c\\|d", {"table:L,L@0=h1|h2;`a|b`|c|d"}},
    {"TableCjk", "名称 | 说明\n--- | ---\n苹果 | 红色的水果", {"table:L,L@0=名称|说明;苹果|红色的水果"}},
    {"TableEndsAtBlockStart", "a|b\n-|-\n1|2\n- item", {"table:L,L@0=a|b;1|2", "item:•:0@3=item"}},
    {"NoTableBadDelimiter", "a|b\n-|: -", {"p@0=a|b\n-|: -"}},
    {"NoTableCountMismatch", "a|b\n-|-|-", {"p@0=a|b\n-|-|-"}},
    {"NoTableHeaderLast", "a|b", {"p@0=a|b"}},
    {"NoTableBulletHeader", "- a|b\n-|-", {"item:•:0@0=a|b", "p@3=-|-"}},
};

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReplyBlockParse, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyTableCells, Splitting)
{
    const struct {
        const char* line;
        bool requirePipe;
        // No value means the line does not count as a table row, which is different from a row
        // with one cell: "plain" is refused when a pipe is required and is one cell when it is
        // not.
        std::optional<QStringList> cells;
    } rows[] = {
        {"| a | b |", true, QStringList{"a", "b"}},
        {"a | b", true, QStringList{"a", "b"}},
        {"|", true, std::nullopt},
        {"plain", true, std::nullopt},
        {"plain", false, QStringList{"plain"}},
        {"a \\| b", true, std::nullopt},
        {"``x|y`` | z", true, QStringList{"``x|y``", "z"}},
        {"`open | z", true, QStringList{"`open", "z"}},
        {"a\\nb | c\\", true, QStringList{"a\\nb", "c\\"}},
    };
    // Only a pipe that separates cells counts. The one in "a \| b" is escaped, so that line has
    // none and is refused. The one inside a closed code span stays in its cell, but a backtick
    // that is never closed protects nothing, so "`open | z" splits in two. A backslash before
    // anything but a pipe is kept.
    for (const auto& row : rows)
        EXPECT_EQ(ReplyTable::cells(QString::fromUtf8(row.line), row.requirePipe), row.cells) << row.line;
}

// Feeding a reply in pieces gives the blocks of a full parse at every step.
TEST(ReplyBlockStream, MatchesFullParseAtEveryStep)
{
    // The text mixes most kinds of block, an escaped pipe, a fence attached to prose, a longer
    // fence around a shorter one and a "\r\n", so that the growing prefix ends inside each of them
    // at some step.
    const QString reply = QString::fromUtf8(
        "# 标题\n\n一段文字，带 `code` 和 [链接](https://example.com)。\n\n- 项目一\n  继续\n- 项目二\n\n"
        "| 列 | 值 |\n|:--|--:|\n| a | 1 |\n| b \\| c | 2 |\n\n说明：```python\nprint('x')\n```\n"
        "> 引用\n> 两行\n\n---\n````\n```\n````\n最后一行\r\n结束");
    ReplyBlockStream stream;
    // Both ends are included: the first prefix is empty and the last is the whole reply. Each step
    // adds one UTF-16 unit to the same stream, so its kept state is tested along with its result.
    for (qsizetype n = 0; n <= reply.size(); ++n) {
        const QString prefix = reply.left(n);
        const qsizetype changed = stream.update(prefix);
        const QList<ReplyBlock> full = ReplyBlock::parse(prefix);
        // An assertion rather than an expectation, because after the first difference each later
        // step would probably fail too; the printed length tells which prefix broke.
        ASSERT_EQ(describe(stream.blocks()), describe(full)) << n;
        ASSERT_LE(changed, stream.blocks().size());
    }
    // A replaced text starts over.
    EXPECT_EQ(stream.update(QStringLiteral("new")), 0);
    // The new text does not continue the old one, so no earlier block may be kept: the index is 0
    // and only the new paragraph remains.
    EXPECT_EQ(describe(stream.blocks()), QStringList{"p@0=new"});
}

// Streamed in pieces cut at random (line ends, the middle of a row, a "\r\n"
// pair, a fence), a reply gives the blocks of a whole parse at every step,
// and the index answered is never past the first block that changed.
TEST(ReplyBlockStream, RandomCutsMatchTheWholeParse)
{
    const QString ordinary = QString::fromUtf8(
        "# 标题\n\n一段 **粗体**、*斜体* 和 `code`，见 [说明](https://example.com/a)。\n\n- 一\n  续行\n- 二\n\n"
        "| 名称 | 值 |\n|:---|---:|\n| a | 1 |\n| `b|c` | 2 |\n\n```cpp\nint main() {}\n```\n> 引用\n---\n");
    struct Case {
        const char* name;
        QString text;
    };
    // Besides an ordinary reply there are tables ended in many ways, a 300-row table, and long
    // runs of combining marks, joiners, direction controls, tags and fences. A run such as the
    // 3000 marks on one letter makes a single very long line that is cut many times before its end
    // arrives.
    const std::vector<Case> cases = {
        {"ordinary", ordinary},
        {"tableRows", QStringLiteral("| a | b |\n|---|---|\n") + QStringLiteral("| 1 | 2 |\n").repeated(300)},
        {"tableRowsEnding",
         QStringLiteral("x\n| a | b |\n|:-:|--:|\n| 1 | 2 | 3 |\n|4\n1\n1. item\n| c | d |\n|---|---|\n- |\n|\n"
                        "| e |\n|---|\n```\n| f |\n```\n| g |\n|---|\r\n| h |\r\n\r\n> q\n")},
        {"tableThenProse", QStringLiteral("| a |\n|---|\n| 1 |\n| 2 |\ntext after\n\n| b |\n|---|\n")},
        {"marks", QStringLiteral("a") + QString(3000, QChar(0x0301)) + QStringLiteral("\n")},
        {"joiners", QString(2000, QChar(0x200D)) + QStringLiteral("\n") + QStringLiteral("👨\u200D").repeated(500)},
        {"directions", QStringLiteral("\u202Eabc\u202Ddef\u2067").repeated(400) + QStringLiteral("\n")},
        {"tags", QStringLiteral("<b>").repeated(500) + QStringLiteral("x") + QStringLiteral("</b>").repeated(500)},
        {"fences", QStringLiteral("```\nx\n```\n").repeated(50) + QStringLiteral("````\n```\n")},
    };
    // The fixed seed makes a failure repeat with the same cuts. All cases draw from this one
    // generator, so adding or reordering cases changes the cuts of those after them.
    QRandomGenerator random(20270101);
    for (const Case& c : cases) {
        for (int round = 0; round < 4; ++round) {
            ReplyBlockStream stream;
            QList<ReplyBlock> before;
            qsizetype at = 0;
            while (at < c.text.size()) {
                // The upper bound is exclusive, so a piece is 1 to 4 units long in the first round
                // and 1 to 97 in the others. qMin ends the last piece at the text's end, so the
                // whole text is always the final prefix. A cut may also fall between the two
                // halves of an emoji's surrogate pair.
                at = qMin(c.text.size(), at + 1 + qsizetype(random.bounded(round == 0 ? 4 : 97)));
                const QString prefix = c.text.left(at);
                const qsizetype changed = stream.update(prefix);
                const QList<ReplyBlock> whole = ReplyBlock::parse(prefix);
                ASSERT_EQ(stream.blocks(), whole) << c.name << " at " << at;
                ASSERT_LE(changed, whole.size()) << c.name;
                // If update answers 2, blocks 0 and 1 must equal those of the previous step; an
                // index that is too high would leave stale blocks in use. value() gives a default
                // block when the previous list was shorter, so such an index fails the comparison
                // instead of reading past the end.
                for (qsizetype b = 0; b < changed; ++b)
                    ASSERT_EQ(before.value(b), whole[b]) << c.name << " block " << b << " at " << at;
                before = whole;
            }
        }
    }
}

}  // namespace

