#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// A range of a row's text in UTF-16 offsets.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    bool operator==(const TextRange&) const = default;
};

enum class DiffLineKind { context, removed, added, header };

// One row of the code viewer's diff.
struct DiffRow {
    int id = 0;
    std::optional<qsizetype> oldNumber;
    std::optional<qsizetype> newNumber;
    QString text;
    DiffLineKind kind = DiffLineKind::context;
    // Line indices folded into this row, first and last.
    std::optional<std::pair<qsizetype, qsizetype>> foldedRange;
    QList<TextRange> emphasizedRanges;

    bool operator==(const DiffRow&) const = default;
};

// Changed-word emphasis of paired removed and added rows, under fixed budgets.
namespace codeviewer {

inline constexpr qsizetype kPairBytes = 4096;
inline constexpr qint64 kPairCost = 65536;
inline constexpr qint64 kCallBudget = 1000000;

// Runs of letters, marks, digits and "_", runs of horizontal white space, or
// any other single character; together they cover the text without gaps.
QStringList tokens(QStringView text);

// The ranges of the tokens at the given indices, adjacent tokens merged.
QList<TextRange> changedRanges(const QStringList& tokens, const std::optional<QSet<qsizetype>>& indices);

// Pairs each run of removed rows with the run of added rows right after it
// and marks the changed tokens of each pair.
void emphasize(QList<DiffRow>& rows);

}  // namespace codeviewer
