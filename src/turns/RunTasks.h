#pragma once

#include "base/OneShotWait.h"
#include "base/RunContext.h"
#include "turns/TurnKinds.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>

class TurnLifecycle;

// The run task of every session, one per conversation: its work, then one
// finish whichever way the work ended (the run's outcome, its live state taken
// down, the waiters released, then the save and the next queued turn). Part of
// one TurnLifecycle; main thread only.
class RunTasks {
public:
    using CursorRelease = std::function<void(const RunContext&)>;
    RunTasks(TurnLifecycle& turns, const CursorRelease& cursorRelease, const std::function<void()>& endBrowserTask)
        : m_turns(turns), m_cursorRelease(cursorRelease), m_endBrowserTask(endBrowserTask)
    {
    }

    // Starts the work of a session just opened; it begins after the caller has returned.
    void launch(RunContext context, SessionWork work);
    // Waits until the run task of a conversation has ended (at once without one).
    QCoro::Task<> ended(QUuid conversation);

private:
    struct Task {
        QUuid conversation;
        QUuid runID;
        bool finished = false;
        QList<OneShotWait<bool>> waiters;
    };

    QCoro::Task<> run(RunContext context, SessionWork work, std::shared_ptr<Task> task);
    void finish(const RunContext& context, std::exception_ptr failure, const std::shared_ptr<Task>& task);
    void recordFailure(const RunContext& context, std::exception_ptr error);
    void markDeliveredFiles(const QUuid& runID);

    TurnLifecycle& m_turns;
    const CursorRelease& m_cursorRelease;
    const std::function<void()>& m_endBrowserTask;  // the in-app browser's task mark
    QHash<QUuid, std::shared_ptr<Task>> m_tasks;  // by conversation
};
