#pragma once

#include "store/GatewayRetryNote.h"
#include "store/Run.h"
#include "trace/ChatOperation.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// What the collapsible trace under a finished reply shows, worked out from
// the run and its operations.
namespace CompletedTraceSummary {

// "用时 8 秒 · 3 步操作 · 1 项草稿".
QString headerTitle(const Run& run, Timestamp finish, const QList<ChatOperation>& rows);
// One operation per changed file, oldest first: the newest applied one, else the newest.
QList<ChatOperation> codeRows(const QList<ChatOperation>& rows, const std::optional<QUrl>& directory);
// The file's path as the inspector keys it.
QString pathKey(const OperationCodePreview& preview, const std::optional<QUrl>& directory);
// The name, or the path when another chip shows a file of the same name elsewhere.
QString fileLabel(const OperationCodePreview& preview, const QList<ChatOperation>& list);
// The run's thought without the parts already shown on steps, plus the inline thought.
std::optional<QString> finalThought(const Run& run, const QList<ChatOperation>& rows,
                                    const std::optional<QString>& inlineThought);
QList<GatewayRetryNote> speakerRetryNotes(const Run& run, const std::optional<QUuid>& speakerID);
// Earlier steps hidden until asked for: all but the 12 newest.
qsizetype hiddenSteps(qsizetype rowCount, bool showAll);
// Notes placed before step k (k = rowCount: after the last step).
QList<GatewayRetryNote> notesAfter(const QList<GatewayRetryNote>& notes, qsizetype k, qsizetype rowCount);
// The notes of a turn that recorded no steps.
QStringList fallbackNotes(const Run& run);

}  // namespace CompletedTraceSummary
