#pragma once

#include "provider/ModelChoice.h"
#include "store/QueuedTurn.h"

#include <QCoroTask>
#include <optional>

class TurnLifecycle;
class TurnQueue;
class Workspace;

// Delivering a submitted turn: steering the live run of its conversation, or
// handing the turn to the queue or to start. Part of one TurnLifecycle; main
// thread only.
class TurnDelivery {
public:
    TurnDelivery(TurnLifecycle& turns, TurnQueue& queue) : m_turns(turns), m_queue(queue) {}

    QCoro::Task<bool> deliver(QueuedTurn turn, std::optional<ModelChoice> choice, bool queue, bool steering);
    // Deletes the stored images of a message that was not delivered.
    static void removeImages(Workspace& workspace, const Message& message);

private:
    QCoro::Task<bool> steer(qsizetype index, QueuedTurn turn);
    void afterDelivery(const QueuedTurn& turn);

    TurnLifecycle& m_turns;
    TurnQueue& m_queue;
};
