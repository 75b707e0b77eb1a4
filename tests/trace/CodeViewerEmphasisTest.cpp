/*
 * Checks how changed parts within a line are found: text is cut into tokens, changed token indices
 * become character ranges, and emphasize() writes such ranges into paired removed and added rows.
 * Pairs that cost too much are left without ranges, both singly and once the whole call has used
 * up its allowance.
 */
#include "trace/CodeViewerEmphasis.h"

#include <gtest/gtest.h>

namespace {

DiffRow row(DiffLineKind kind, const QString& text)
{
    DiffRow out;
    out.kind = kind;
    out.text = text;
    return out;
}

TEST(CodeViewerEmphasis, Tokens)
{
    // The letter and its combining accent are two code units but must stay one token.
    const QString accented = QStringLiteral("e\u0301");
    EXPECT_EQ(codeviewer::tokens(QStringLiteral("let  x_1 = ") + accented + QStringLiteral(";")),
              (QStringList{QStringLiteral("let"), QStringLiteral("  "), QStringLiteral("x_1"), QStringLiteral(" "),
                           QStringLiteral("="), QStringLiteral(" "), accented, QStringLiteral(";")}));
    EXPECT_EQ(codeviewer::tokens(u"\u4f60\u597d!"), (QStringList{QStringLiteral("\u4f60\u597d"), QStringLiteral("!")}));
}

TEST(CodeViewerEmphasis, ChangedRangesMergeAdjacentTokens)
{
    const QStringList tokens{QStringLiteral("ab"), QStringLiteral(" "), QStringLiteral("cd"), QStringLiteral("."),
                             QStringLiteral("ef")};
    // Ranges are start and length in characters. Token 2 starts at offset 3, so tokens 2 and 3
    // join into {3, 3}. Tokens 2 and 4 are parted by the dot and stay separate.
    EXPECT_EQ(codeviewer::changedRanges(tokens, QSet<qsizetype>{2, 3}), (QList<TextRange>{{3, 3}}));
    EXPECT_EQ(codeviewer::changedRanges(tokens, QSet<qsizetype>{2, 4}), (QList<TextRange>{{3, 2}, {6, 2}}));
    EXPECT_TRUE(codeviewer::changedRanges(tokens, std::nullopt).isEmpty());
}

TEST(CodeViewerEmphasis, PairsRemovedWithFollowingAdded)
{
    // Rows pair by position within the block: the first removed with the first added, then the
    // second with the second. The third added row has no partner and gets no range.
    QList<DiffRow> rows{row(DiffLineKind::context, QStringLiteral("keep")),
                        row(DiffLineKind::removed, QStringLiteral("int x = 1;")),
                        row(DiffLineKind::removed, QStringLiteral("int y = 2;")),
                        row(DiffLineKind::added, QStringLiteral("int x = 5;")),
                        row(DiffLineKind::added, QStringLiteral("long y = 2;")),
                        row(DiffLineKind::added, QStringLiteral("int z = 3;"))};
    codeviewer::emphasize(rows);
    EXPECT_TRUE(rows[0].emphasizedRanges.isEmpty());
    EXPECT_EQ(rows[1].emphasizedRanges, (QList<TextRange>{{8, 1}}));
    EXPECT_EQ(rows[3].emphasizedRanges, (QList<TextRange>{{8, 1}}));
    EXPECT_EQ(rows[2].emphasizedRanges, (QList<TextRange>{{0, 3}}));
    EXPECT_EQ(rows[4].emphasizedRanges, (QList<TextRange>{{0, 4}}));
    EXPECT_TRUE(rows[5].emphasizedRanges.isEmpty());
}

TEST(CodeViewerEmphasis, BudgetsSkipLargePairs)
{
    QString manyTokens;
    for (int i = 0; i < 150; ++i)
        manyTokens += QStringLiteral("a ");  // 300 tokens
    // Context rows divide the list into three pairs. The first is long in characters, the second
    // has 301 tokens per side, and the last is small and must still be emphasized.
    QList<DiffRow> rows{row(DiffLineKind::removed, QString(3000, u'x')), row(DiffLineKind::added, QString(2000, u'y')),
                        row(DiffLineKind::context, QStringLiteral("c")),
                        row(DiffLineKind::removed, manyTokens + QStringLiteral("b")),
                        row(DiffLineKind::added, manyTokens + QStringLiteral("c")),
                        row(DiffLineKind::context, QStringLiteral("c")),
                        row(DiffLineKind::removed, QStringLiteral("p q")), row(DiffLineKind::added, QStringLiteral("p r"))};
    codeviewer::emphasize(rows);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(rows[i].emphasizedRanges.isEmpty()) << i;
    EXPECT_EQ(rows[7].emphasizedRanges, (QList<TextRange>{{2, 1}}));
}

TEST(CodeViewerEmphasis, CallBudgetStopsRemainingRows)
{
    // Pairs of 251 x 251 tokens cost 63,001 each; the sixteenth pair no longer fits.
    QString tokens;
    // Each pass adds a word and a space, so 125 passes and the final letter give 251 tokens.
    for (int i = 0; i < 125; ++i)
        tokens += QStringLiteral("w ");
    QList<DiffRow> rows;
    // Each pair takes three rows, so pair n, counted from one, starts at row 3 * (n - 1).
    for (int i = 0; i < 17; ++i) {
        rows.append(row(DiffLineKind::removed, tokens + QStringLiteral("a")));
        rows.append(row(DiffLineKind::added, tokens + QStringLiteral("b")));
        rows.append(row(DiffLineKind::context, QString()));
    }
    codeviewer::emphasize(rows);
    // Row 42 belongs to the fifteenth pair, where the total is 945,015. Row 45 starts the
    // sixteenth, which would bring it to 1,008,016.
    EXPECT_FALSE(rows[15 * 3 - 3].emphasizedRanges.isEmpty());
    EXPECT_TRUE(rows[15 * 3].emphasizedRanges.isEmpty());
    EXPECT_TRUE(rows[16 * 3].emphasizedRanges.isEmpty());
}

}  // namespace
