#pragma once

#include "store/Run.h"
#include "ui/navigation/TaskHistoryFilter.h"

// The task list's filters and the texts of a run card.
namespace tasklist {
// The filter's own name.
QString heading(TaskHistoryFilter filter);
bool matches(TaskHistoryFilter filter, const QString& status);
QList<Run> runs(const QList<Run>& stored, TaskHistoryFilter filter);
// "去授权", "去批准" or "查看对话".
QString buttonTitle(const QString& status);
// Statuses that wait for the user are drawn in the accent colour.
bool accentStatus(const QString& status);
}  // namespace tasklist
