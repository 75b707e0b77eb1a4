/*
 * Builds the list of rows for a code preview and the sizes that depend on row and line counts.
 * rows picks one of three shapes: numbered source lines, the whole old text followed by the whole
 * new text, or a merged line diff. For file snapshots the merged diff is then cut into windows
 * around the changes, with fold rows for the stretches between them. The functions keep no state;
 * opened folds are passed in on each call.
 */
#include "ui/reply/OperationCodeRows.h"

#include "trace/CodeLineComparison.h"

namespace OperationCodeRows {

bool showsDiff(const OperationCodePreview& preview, bool showFullSource)
{
    // Only a value equal to true rules the diff out or marks a snapshot; an edit qualifies without
    // being a snapshot.
    return !showFullSource && preview.baselineUnavailable != true
           && (preview.kind == OperationCodePreview::Kind::edit || preview.isFileSnapshot == true);
}

namespace {

DiffRow make(int id, std::optional<qsizetype> oldNumber, std::optional<qsizetype> newNumber, QString text,
             DiffLineKind kind)
{
    DiffRow row;
    row.id = id;
    row.oldNumber = oldNumber;
    row.newNumber = newNumber;
    row.text = std::move(text);
    row.kind = kind;
    return row;
}

}  // namespace

QList<DiffRow> rows(const OperationCodePreview& preview, bool showFullSource, const QSet<qsizetype>& openedFolds)
{
    const QStringList newLines = OperationCodePreview::splitLines(preview.newText.value_or(preview.content).toString());
    QList<DiffRow> out;
    if (!showsDiff(preview, showFullSource)) {
        for (qsizetype i = 0; i < newLines.size(); ++i)
            out.append(make(int(i), std::nullopt, i + 1, newLines[i], DiffLineKind::context));
        return out;
    }
    const QStringList oldLines = OperationCodePreview::splitLines(preview.oldText.value_or(CompactText()).toString());
    const bool snapshot = preview.isFileSnapshot == true;
    const CodeLineComparison comparison = CodeLineComparison::compare(oldLines, newLines, snapshot);
    // With no usable comparison, or only part of the text, lines are not paired: every old line is
    // listed as removed, then every new line as added, each block under its own header. Ids follow
    // the list position, so two old lines and one new one give ids 0 to 4.
    if (comparison.skipped() || preview.isTruncated == true) {
        out.append(make(0, std::nullopt, std::nullopt, QStringLiteral("修改前的片段"), DiffLineKind::header));
        for (qsizetype i = 0; i < oldLines.size(); ++i)
            out.append(make(int(out.size()), i + 1, std::nullopt, oldLines[i], DiffLineKind::removed));
        out.append(make(int(out.size()), std::nullopt, std::nullopt, QStringLiteral("替换片段"), DiffLineKind::header));
        for (qsizetype i = 0; i < newLines.size(); ++i)
            out.append(make(int(out.size()), std::nullopt, i + 1, newLines[i], DiffLineKind::added));
        return out;
    }
    const QSet<qsizetype>& removed = *comparison.removed;
    const QSet<qsizetype>& added = *comparison.added;
    qsizetype i = 0;
    qsizetype p = 0;
    while (i < oldLines.size() || p < newLines.size()) {
        // Removed lines are taken before added ones, so a replaced line shows its old text above
        // the new. Both indices move together only on a context row.
        if (removed.contains(i)) {
            out.append(make(int(out.size()), i + 1, std::nullopt, oldLines[i], DiffLineKind::removed));
            ++i;
        } else if (added.contains(p)) {
            out.append(make(int(out.size()), std::nullopt, p + 1, newLines[p], DiffLineKind::added));
            ++p;
        } else if (i < oldLines.size() && p < newLines.size()) {
            out.append(make(int(out.size()), i + 1, p + 1, newLines[p], DiffLineKind::context));
            ++i;
            ++p;
        } else {
            // One side has run out and the other has no marked line here, so neither index could
            // advance.
            break;
        }
    }
    codeviewer::emphasize(out);
    if (!snapshot)
        return out;

    const qsizetype n = out.size();
    QList<std::pair<qsizetype, qsizetype>> windows;
    for (qsizetype j = 0; j < n; ++j) {
        if (out[j].kind == DiffLineKind::context)
            continue;
        // Each change keeps three rows on both sides as a half-open range: a change at row 10
        // gives 7 to 14. A change at row 17 starts at 14 and extends that window to 21; one at row
        // 18 starts a new window and leaves row 14 to a fold.
        const qsizetype start = qMax<qsizetype>(0, j - 3);
        const qsizetype end = qMin(j + 4, n);
        if (!windows.isEmpty() && windows.last().second >= start)
            windows.last().second = end;
        else
            windows.append({start, end});
    }
    QList<DiffRow> folded;
    auto fold = [&](qsizetype a, qsizetype b) {
        if (a == b)
            return;
        const bool open = openedFolds.contains(a);
        // Fold ids are odd negatives and window headers even ones (start 5 gives -11 and -12), so
        // they clash neither with each other nor with code rows, whose ids start at 0. The key a
        // is an index into the unfolded rows, so it stays the same while other folds open and
        // close.
        DiffRow row = make(int(-2 * a - 1), std::nullopt, std::nullopt,
                           open ? QStringLiteral("收起 %1 行未改动代码").arg(b - a)
                                : QStringLiteral("\u22EF 隐藏 %1 行未改动代码").arg(b - a),
                           DiffLineKind::header);
        row.foldedRange = std::pair<qsizetype, qsizetype>(a, b);
        folded.append(row);
        if (open)
            folded.append(out.mid(a, b - a));
    };
    qsizetype cursor = 0;
    for (const auto& [q, l] : windows) {
        fold(cursor, q);
        std::optional<qsizetype> first;
        std::optional<qsizetype> last;
        for (qsizetype k = q; k < l; ++k) {
            if (out[k].newNumber) {
                if (!first)
                    first = out[k].newNumber;
                last = out[k].newNumber;
            }
        }
        // A window of removed rows alone has no new numbers, so the old ones label it.
        const qsizetype firstNumber = first.value_or(out[q].oldNumber.value_or(1));
        const qsizetype lastNumber = last.value_or(out[l - 1].oldNumber.value_or(firstNumber));
        folded.append(make(int(-2 * q - 2), std::nullopt, std::nullopt,
                           QStringLiteral("@@ 第 %1\u2013%2 行 @@").arg(firstNumber).arg(lastNumber),
                           DiffLineKind::header));
        folded.append(out.mid(q, l - q));
        cursor = l;
    }
    // Covers the rows after the last window, or the whole file when nothing changed.
    fold(cursor, n);
    return folded;
}

int gutterWidth(qsizetype lineCount)
{
    // 999 lines give 23 and 1000 lines give 30.
    const int digits = int(QString::number(lineCount).size());
    return 7 * qMax(3, digits) + 2;
}

int cardHeight(qsizetype rowCount)
{
    // An empty list is sized as one row, 32. Five rows give 112, and from eleven rows on the cap
    // of 230 applies.
    return int(qMin<qsizetype>(qMax<qsizetype>(rowCount, 1) * 20 + 12, 230));
}

}  // namespace OperationCodeRows
