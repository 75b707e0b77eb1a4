#pragma once

#include "base/RunContext.h"
#include "provider/ModelChoice.h"
#include "store/QueuedTurn.h"
#include "turns/TurnKinds.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

class RunTasks;
class TurnLifecycle;
class TurnQueue;
class TurnWork;

// Starting a turn: its local answers, recording the user message, and the run
// session of the chosen work. Part of one TurnLifecycle; main thread only.
class TurnStart {
public:
    TurnStart(TurnLifecycle& turns, const QList<SpecialTurn>& specialTurns,
              const std::function<void()>& beginBrowserTask, TurnQueue& queue, TurnWork& work, RunTasks& runs)
        : m_turns(turns), m_specialTurns(specialTurns), m_beginBrowserTask(beginBrowserTask), m_queue(queue),
          m_work(work), m_runs(runs)
    {
    }

    QCoro::Task<bool> start(QueuedTurn turn, std::optional<ModelChoice> choice);
    std::optional<RunContext> startSession(const QUuid& conversation, const QString& title, bool alwaysAsk,
                                           bool steerable, SessionWork work, std::optional<QUuid> continuingID);
    // Whether a start of the conversation waits for its save.
    bool isStarting(const QUuid& conversation) const { return m_starting.contains(conversation); }

private:
    TurnLifecycle& m_turns;
    const QList<SpecialTurn>& m_specialTurns;
    const std::function<void()>& m_beginBrowserTask;  // the in-app browser's task mark
    TurnQueue& m_queue;
    TurnWork& m_work;
    RunTasks& m_runs;
    QSet<QUuid> m_starting;  // conversations whose start waits for its save
};
