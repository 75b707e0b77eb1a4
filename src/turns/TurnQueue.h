#pragma once

#include "provider/ModelChoice.h"
#include "store/QueuedTurn.h"
#include "turns/TurnKinds.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <optional>

class TurnLifecycle;

// The turns that wait for their conversation's run: adding one, which of them
// start by themselves, pausing a conversation's queue, removing a waiting
// turn and starting the next ones. Part of one TurnLifecycle; main thread only.
class TurnQueue {
public:
    TurnQueue(TurnLifecycle& turns, const QList<SpecialTurn>& specialTurns)
        : m_turns(turns), m_specialTurns(specialTurns)
    {
    }

    // Appends turn to the stored queue and saves; false (and nothing kept) when the save fails.
    QCoro::Task<bool> add(QueuedTurn turn);
    bool isAutomatic(const QUuid& messageID) const { return m_automatic.contains(messageID); }
    // A started turn no longer waits.
    void forget(const QUuid& messageID) { m_automatic.remove(messageID); }
    void pause(const QUuid& conversation);
    QCoro::Task<> remove(QUuid messageID);
    QCoro::Task<> resumeSelected();
    // Starts the first automatic turn of every idle conversation.
    QCoro::Task<> startNext();
    // The same, once the event under way is through.
    static QCoro::Task<> startNextLater(QPointer<TurnLifecycle> turns);

private:
    std::optional<ModelChoice> choice(const QueuedTurn& turn) const;
    bool needsModel(const QueuedTurn& turn, const std::optional<ModelChoice>& choice) const;

    TurnLifecycle& m_turns;
    const QList<SpecialTurn>& m_specialTurns;
    QSet<QUuid> m_automatic;  // message ids of waiting turns that start by themselves
};
