/*
 * Decides which runs the task list keeps and how a card words and colours a status, as plain
 * functions without state.
 */
#include "ui/chat/TaskListRules.h"

#include "store/RunStatus.h"

namespace tasklist {

QString heading(TaskHistoryFilter filter)
{
    return taskFilterRawValue(filter);
}

bool matches(TaskHistoryFilter filter, const QString& status)
{
    switch (filter) {
    case TaskHistoryFilter::all:
        return true;
    case TaskHistoryFilter::active:
        return status == runstatus::running || status == runstatus::awaitingApproval ||
               status == runstatus::awaitingTakeover;
    case TaskHistoryFilter::done:
        return status == runstatus::completed;
    }
    // Reached just for a value outside the enumerators; such a filter keeps nothing.
    return false;
}

// Stored order is kept, and an empty result makes the page show its placeholder.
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
    if (status == runstatus::awaitingPermission)
        return QStringLiteral("去授权");
    if (status == runstatus::awaitingApproval)
        return QStringLiteral("去批准");
    return QStringLiteral("查看对话");
}

bool accentStatus(const QString& status)
{
    // The same two statuses get a button text of their own in buttonTitle(), so the colour and the
    // call to act go together.
    return status == runstatus::awaitingApproval || status == runstatus::awaitingPermission;
}

}  // namespace tasklist
