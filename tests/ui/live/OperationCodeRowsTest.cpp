/*
 * Pins how a code preview becomes a list of rows. A file snapshot shows its changes in windows
 * with a header and folds the unchanged lines between them; a snippet edit shows every line; a
 * truncated preview or one without a baseline falls back to simpler forms. The last argument of
 * rows names the folds to open. Rows are mostly compared as short strings, and two size helpers
 * are checked along the way.
 */
#include "ui/reply/OperationCodeRows.h"

#include <gtest/gtest.h>

namespace {

// Both ends are included and the text ends with a newline. The default of -1 matches no line, so
// nothing is replaced.
QString numbered(int from, int to, int replaced = -1, const QString& with = {})
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines.append(i == replaced ? with : QStringLiteral("line %1").arg(i));
    return lines.join(u'\n') + u'\n';
}

OperationCodePreview snapshot(const QString& oldText, const QString& newText)
{
    OperationCodePreview p = OperationCodePreview::makeEdit(QStringLiteral("a.swift"), QStringLiteral("/tmp/a.swift"), oldText, newText);
    // This flag is what turns on folding; without it the same texts count as a snippet.
    p.isFileSnapshot = true;
    return p;
}

// "kind text" per row: c/r/a/h, fold rows as "fold a-b".
QStringList shape(const QList<DiffRow>& rows)
{
    QStringList out;
    for (const auto& r : rows) {
        // Fold rows are told by their range, not their kind, so they are handled first. The end is
        // exclusive: 0-46 hides 46 lines.
        if (r.foldedRange) {
            out.append(QStringLiteral("fold %1-%2").arg(r.foldedRange->first).arg(r.foldedRange->second));
            continue;
        }
        const char* k = r.kind == DiffLineKind::context ? "c" : r.kind == DiffLineKind::removed ? "r" : r.kind == DiffLineKind::added ? "a" : "h";
        out.append(QString::fromLatin1(k) + u' ' + r.text);
    }
    return out;
}

TEST(OperationCodeRows, SnapshotFolding)
{
    QStringList inserted;
    for (int i = 1; i <= 99; ++i) {
        inserted.append(QStringLiteral("line %1").arg(i));
        if (i == 49)
            inserted.append(QStringLiteral("new"));
    }
    const auto preview = snapshot(numbered(1, 99), inserted.join(u'\n') + u'\n');
    const auto rows = OperationCodeRows::rows(preview, false, {});
    // The new line has index 49, and three lines of context on each side make a window from 46 to
    // 52. That gives a fold, a header, seven lines and a second fold.
    ASSERT_EQ(rows.size(), 1 + 1 + 7 + 1);
    EXPECT_EQ(shape(rows)[0], "fold 0-46");
    EXPECT_EQ(rows[0].text, QStringLiteral("\u22EF 隐藏 46 行未改动代码"));
    // Header numbers count from 1, so indexes 46 to 52 read as 47 to 53.
    EXPECT_EQ(rows[1].text, QStringLiteral("@@ 第 47\u201353 行 @@"));
    // The header's id comes from the window's start and is negative: -2 * 46 - 2 = -94.
    EXPECT_EQ(rows[1].id, -2 * 46 - 2);
    EXPECT_EQ(shape(rows)[5], "a new");
    EXPECT_EQ(shape(rows)[9], "fold 53-100");

    // Opening a fold shows its rows under the caption.
    const auto open = OperationCodeRows::rows(preview, false, {0});
    EXPECT_EQ(open[0].text, QStringLiteral("收起 46 行未改动代码"));
    // The caption stays in place: 10 rows and the 46 opened ones make 56.
    EXPECT_EQ(open.size(), rows.size() + 46);
}

TEST(OperationCodeRows, Cases)
{
    // No change in a snapshot: one closed fold over every line.
    const auto same = OperationCodeRows::rows(snapshot(numbered(1, 5), numbered(1, 5)), false, {});
    EXPECT_EQ(shape(same), QStringList{"fold 0-5"});

    // A snippet edit without changes: context only.
    const auto edit = OperationCodePreview::makeEdit("a.py", std::nullopt, "x = 1\n", "x = 1\n");
    EXPECT_EQ(shape(OperationCodeRows::rows(edit, false, {})), QStringList{"c x = 1"});

    // A one-line replacement: removed above added, changed words emphasised.
    const auto replace = OperationCodePreview::makeEdit("a.py", std::nullopt, "a\nvalue = 1\nb\n", "a\nvalue = 2\nb\n");
    const auto rows = OperationCodeRows::rows(replace, false, {});
    EXPECT_EQ(shape(rows), (QStringList{"c a", "r value = 1", "a value = 2", "c b"}));
    ASSERT_EQ(rows[2].emphasizedRanges.size(), 1);
    // Both lines share "value = ", so only the digit is marked.
    EXPECT_EQ(rows[2].text.mid(rows[2].emphasizedRanges[0].start, rows[2].emphasizedRanges[0].length), "2");

    // Truncated: the two-header fallback.
    auto truncated = replace;
    truncated.isTruncated = true;
    // The two sides are listed whole, so even the equal lines a and b appear once as removed and
    // once as added.
    EXPECT_EQ(shape(OperationCodeRows::rows(truncated, false, {})),
              (QStringList{"h 修改前的片段", "r a", "r value = 1", "r b", "h 替换片段", "a a", "a value = 2", "a b"}));

    // Missing baseline or forced source: plain numbered source.
    auto unavailable = replace;
    unavailable.baselineUnavailable = true;
    EXPECT_FALSE(OperationCodeRows::showsDiff(unavailable, false));
    EXPECT_FALSE(OperationCodeRows::showsDiff(replace, true));
    EXPECT_EQ(OperationCodeRows::rows(replace, true, {}).size(), 3);

    // The width follows the number of digits: the fourth adds 7 px.
    EXPECT_EQ(OperationCodeRows::gutterWidth(999), 23);
    EXPECT_EQ(OperationCodeRows::gutterWidth(1000), 30);
    // An empty card is as high as one 20 px row with its 6 px margins. Eleven rows would need 232
    // px, so 230 is the cap.
    EXPECT_EQ(OperationCodeRows::cardHeight(0), 32);
    EXPECT_EQ(OperationCodeRows::cardHeight(11), 230);
}

TEST(OperationCodeRows, NearbyChangesShareAWindow)
{
    // Rows 10 and 17 changed (six unchanged between): one window; 10 and 18: two.
    const auto seven = OperationCodeRows::rows(snapshot(numbered(1, 30), numbered(1, 30, 11, "x").replace("line 18\n", "y\n")), false, {});
    const auto eight = OperationCodeRows::rows(snapshot(numbered(1, 30), numbered(1, 30, 11, "x").replace("line 19\n", "y\n")), false, {});
    auto headers = [](const QList<DiffRow>& rows) {
        int n = 0;
        for (const auto& r : rows)
            n += r.text.startsWith("@@") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(headers(seven), 1);
    EXPECT_EQ(headers(eight), 2);
}

}  // namespace
