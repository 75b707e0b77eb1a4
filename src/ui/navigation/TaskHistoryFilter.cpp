/*
 * Converts task filters to and from their labels and lists them in a fixed order.
 */
#include "ui/navigation/TaskHistoryFilter.h"

QString taskFilterRawValue(TaskHistoryFilter filter)
{
    switch (filter) {
    case TaskHistoryFilter::all:
        return QStringLiteral("全部记录");
    case TaskHistoryFilter::active:
        return QStringLiteral("进行中");
    case TaskHistoryFilter::done:
        return QStringLiteral("已完成");
    }
    return {};
}

std::optional<TaskHistoryFilter> taskFilterFromRawValue(const QString& raw)
{
    // Compares labels exactly; an unknown or empty string gives nullopt.
    for (const TaskHistoryFilter filter : allTaskFilters())
        if (taskFilterRawValue(filter) == raw)
            return filter;
    return std::nullopt;
}

const QList<TaskHistoryFilter>& allTaskFilters()
{
    // Built on first use and shared by reference; the lookup above walks it, so a filter left out
    // cannot be found.
    static const QList<TaskHistoryFilter> filters{TaskHistoryFilter::all, TaskHistoryFilter::active,
                                                   TaskHistoryFilter::done};
    return filters;
}
