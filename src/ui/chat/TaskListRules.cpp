#include "ui/chat/TaskListRules.h"

namespace tasklist {

QString heading(TaskHistoryFilter filter)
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

bool matches(TaskHistoryFilter filter, const QString& status)
{
    switch (filter) {
    case TaskHistoryFilter::all:
        return true;
    case TaskHistoryFilter::active:
        return status == QStringLiteral("运行中") || status == QStringLiteral("待批准") ||
               status == QStringLiteral("等你接管");
    case TaskHistoryFilter::done:
        return status == QStringLiteral("已完成");
    }
    return false;
}

QList<Run> runs(const QList<Run>& stored, TaskHistoryFilter filter)
{
    QList<Run> listed;
    for (const Run& run : stored)
        if (matches(filter, run.status))
            listed.append(run);
    return listed;
}

QString buttonTitle(const QString& status)
{
    if (status == QStringLiteral("等待授权"))
        return QStringLiteral("去授权");
    if (status == QStringLiteral("待批准"))
        return QStringLiteral("去批准");
    return QStringLiteral("查看对话");
}

bool accentStatus(const QString& status)
{
    return status == QStringLiteral("待批准") || status == QStringLiteral("等待授权");
}

}  // namespace tasklist
