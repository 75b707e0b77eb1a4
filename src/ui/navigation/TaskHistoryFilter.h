#pragma once

#include <QList>
#include <QString>
#include <optional>

// The filter of the task record; the raw value is its label.
enum class TaskHistoryFilter {
    all,     // "全部记录"
    active,  // "进行中"
    done,    // "已完成"
};

QString taskFilterRawValue(TaskHistoryFilter filter);
std::optional<TaskHistoryFilter> taskFilterFromRawValue(const QString& raw);
const QList<TaskHistoryFilter>& allTaskFilters();
