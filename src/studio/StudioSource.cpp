/*
 * Builds the text that shows changed code. `unified` splits two texts into lines, lets
 * CodeLineComparison mark the removed and added ones, merges both sides into one list of marked
 * rows and has `hunk` print each stretch around a change. `changedFiles` drops paths that are not
 * allowed, masks each file's texts, writes a diff or the plain texts, and cuts each section to a
 * share of the bytes left. No state is kept between calls.
 */
#include "studio/StudioSource.h"

#include "base/CredentialMask.h"
#include "base/MarkedLimit.h"
#include "base/Text.h"
#include "trace/CodeLineComparison.h"
#include "trace/OperationCodePreview.h"

#include <QFileInfo>
#include <algorithm>

namespace StudioSource {

namespace {

struct Row {
    QChar marker;
    QString text;
    qsizetype oldPosition;
    qsizetype newPosition;
};

// Prints rows [start, end), which must not be empty because rows[start] is read. Positions count
// the lines before a row, so a side with rows adds 1 and a side without any keeps the bare count.
// Turning "a" into "a", "b" gives "@@ -1,1 +1,2 @@".
QString hunk(const QList<Row>& rows, qsizetype start, qsizetype end)
{
    qsizetype oldRows = 0;
    qsizetype newRows = 0;
    for (qsizetype k = start; k < end; ++k) {
        if (rows[k].marker != u'+')
            ++oldRows;
        if (rows[k].marker != u'-')
            ++newRows;
    }
    const qsizetype oldStart = rows[start].oldPosition + (oldRows > 0 ? 1 : 0);
    const qsizetype newStart = rows[start].newPosition + (newRows > 0 ? 1 : 0);
    QStringList out;
    out << QStringLiteral("@@ -%1,%2 +%3,%4 @@").arg(oldStart).arg(oldRows).arg(newStart).arg(newRows);
    for (qsizetype k = start; k < end; ++k)
        out << rows[k].marker + rows[k].text;
    return out.join(u'\n');
}

}  // namespace

QString unified(const QString& before, const QString& after)
{
    const QStringList oldLines = OperationCodePreview::splitLines(before);
    const QStringList newLines = OperationCodePreview::splitLines(after);
    const CodeLineComparison comparison = CodeLineComparison::compare(oldLines, newLines, false);
    if (comparison.skipped())
        return QStringLiteral("修改前\n") + markedlimit::limit(before, 10000) + QStringLiteral("\n修改后\n") + after;

    QList<Row> rows;
    qsizetype j = 0;
    qsizetype i = 0;
    while (j < oldLines.size() || i < newLines.size()) {
        // Removed is tested first, so a replaced line prints its '-' row before its '+' row.
        if (j < oldLines.size() && comparison.removed->contains(j)) {
            rows.append({u'-', oldLines[j], j, i});
            ++j;
        } else if (i < newLines.size() && comparison.added->contains(i)) {
            rows.append({u'+', newLines[i], j, i});
            ++i;
        } else {
            // An unchanged row exists on both sides while either list lasts.
            rows.append({u' ', i < newLines.size() ? newLines[i] : oldLines[j], j, i});
            ++j;
            ++i;
        }
    }

    QList<std::pair<qsizetype, qsizetype>> windows;
    for (qsizetype k = 0; k < rows.size(); ++k) {
        if (rows[k].marker == u' ')
            continue;
        // The window [start, end) holds three rows on both sides of the change. Windows that touch
        // are merged: changes at rows 5 and 12 give [2, 9) and [9, 16), joined as [2, 16), while
        // rows 5 and 13 stay apart.
        const qsizetype start = std::max<qsizetype>(0, k - 3);
        const qsizetype end = std::min<qsizetype>(rows.size(), k + 4);
        if (!windows.isEmpty() && start <= windows.last().second)
            windows.last().second = std::max(windows.last().second, end);
        else
            windows.append({start, end});
    }
    QStringList hunks;
    for (const auto& [start, end] : windows)
        hunks << hunk(rows, start, end);
    return hunks.join(u'\n');
}

QString changedFiles(const QList<TurnChangedFile>& files, qsizetype budget)
{
    QList<const TurnChangedFile*> kept;
    for (const TurnChangedFile& file : files) {
        if (allowed(file.item.filePath))
            kept.append(&file);
    }
    const qsizetype n = kept.size();
    QString output;
    qsizetype used = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype remaining = budget - used;
        if (remaining < 81)
            break;
        // Bytes a file leaves unused pass to the later ones: of 3000 for three files the first may
        // take 1000, and if it takes 400 the next may take 2600 / 2 = 1300. The floor of 512 can
        // exceed an even part, so the last files may get none.
        const qsizetype share = std::min(std::max<qsizetype>(remaining / (n - k), 512), remaining);
        const TurnChangedFile& file = *kept[k];
        const OperationCodePreview& preview = file.item.preview;
        // An absolute path is cut to the file name, which keeps the folders above it out of the
        // header.
        const QString name = file.item.filePath.startsWith(u'/') ? preview.fileName : file.item.filePath;
        QString section = u'\n' + name + QStringLiteral("  +") + QString::number(file.added) + QStringLiteral(" \u2212") +
                          QString::number(file.removed) + u'\n';
        // Masking sees the whole text before the cut, which could otherwise split a value the mask
        // would have recognised.
        const QString content = credentialmask::redacted(preview.content.toString());
        const std::optional<QString> oldText =
            preview.oldText ? std::optional<QString>(credentialmask::redacted(preview.oldText->toString())) : std::nullopt;
        const bool snapshot = preview.isFileSnapshot.value_or(false);
        // A diff needs a whole-file snapshot with a usable baseline; a fragment or a new file is
        // printed as text instead.
        if (snapshot && !preview.baselineUnavailable.value_or(false) && !file.isNew) {
            section += unified(oldText.value_or(QString()), content);
        } else {
            if (oldText)
                section += QStringLiteral("原片段\n") + *oldText + u'\n';
            section += (snapshot ? QStringLiteral("当前源码") : QStringLiteral("提交片段")) + u'\n' + content;
        }
        section += u'\n';
        const QString cut = markedlimit::limit(section, share);
        output += cut;
        used += text::utf8Size(cut);
    }
    return output;
}

}  // namespace StudioSource
