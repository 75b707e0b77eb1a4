#pragma once

#include "trace/ChatOperation.h"
#include "trace/CodeViewerEmphasis.h"
#include "trace/OperationCodePreview.h"

#include <QList>
#include <QSet>

// The rows the operation code viewer draws: a line diff with folded
// unchanged runs for file snapshots, or the plain new source.
namespace OperationCodeRows {

// A diff is shown unless the full source is forced or the baseline is missing.
bool showsDiff(const OperationCodePreview& preview, bool showFullSource);
// openedFolds holds the first hidden row index of every opened fold.
QList<DiffRow> rows(const OperationCodePreview& preview, bool showFullSource, const QSet<qsizetype>& openedFolds);
// 7 * max(3, digits) + 2 points.
int gutterWidth(qsizetype lineCount);
// Card height of the code area for a row count, at most 230 points.
int cardHeight(qsizetype rowCount);

}  // namespace OperationCodeRows
