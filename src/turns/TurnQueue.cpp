/*
 * Keeps turns that must wait, in the history so that they are saved, and starts them when their
 * conversation is free. Membership in m_automatic decides whether a stored turn may start by
 * itself; one without the mark is paused and waits for resumeSelected. startNext walks the queue
 * and tries at most one turn per conversation. Changes to the stored queue are applied first and
 * reverted if the save fails.
 */
#include "turns/TurnQueue.h"

#include "commands/ConversationRecordRules.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnDelivery.h"
#include "turns/TurnLifecycle.h"

#include "base/Async.h"

#include <QPointer>

QCoro::Task<bool> TurnQueue::add(QueuedTurn turn)
{
    QPointer<TurnLifecycle> self(&m_turns);
    Workspace& workspace = m_turns.workspace();
    // With no run live anywhere the turn waits paused; whether one is live is
    // taken now, since a run may end while the turn is being saved.
    const bool automatic = !workspace.sessions().router().isEmpty();
    // Remembered so that a run ending during the save can be noticed: the turn has no automatic
    // mark until the save is done, so a startNext in that time skips it.
    const bool wasBusy = m_turns.isBusy(turn.conversation);
    workspace.modifyHistory([&](History& history) {
        if (!history.queuedTurns)
            history.queuedTurns = QList<QueuedTurn>{};
        history.queuedTurns->append(turn);
    });
    const bool saved = co_await workspace.persist();
    if (!self)
        co_return false;
    if (!saved) {
        // Undone only if this turn is still the last entry, so a turn queued during the save is
        // left alone.
        workspace.modifyHistory([&](History& history) {
            if (history.queuedTurns && !history.queuedTurns->isEmpty()
                && history.queuedTurns->last().message.id == turn.message.id)
                history.queuedTurns->removeLast();
        });
        TurnDelivery::removeImages(workspace, turn.message);
        co_return false;
    }
    if (automatic) {
        m_automatic.insert(turn.message.id);
        // The run that was to start it ended during the save: start it now,
        // once the caller is through with the composer.
        if ((wasBusy && !m_turns.isBusy(turn.conversation)) || workspace.sessions().router().isEmpty())
            async::launch(startNextLater(self));
    }
    co_return true;
}

// Drops the automatic marks but leaves the turns in the queue; turns added later get their own
// mark.
void TurnQueue::pause(const QUuid& conversation)
{
    const History& history = m_turns.workspace().history();
    if (!history.queuedTurns)
        return;
    for (const QueuedTurn& turn : *history.queuedTurns)
        if (turn.conversation == conversation)
            m_automatic.remove(turn.message.id);
}

// Rebuilds the model choice from the ids stored with the turn. Nothing is returned if the
// connection is gone or no longer enables the model, so no other model is substituted.
std::optional<ModelChoice> TurnQueue::choice(const QueuedTurn& turn) const
{
    Workspace& workspace = m_turns.workspace();
    std::optional<APIConnection> connection;
    if (turn.connectionID) {
        for (const APIConnection& item : workspace.connections().items()) {
            if (item.id == *turn.connectionID) {
                connection = item;
                break;
            }
        }
        // Falls back to the composer's current choice, whose connection may be missing from the
        // saved list.
        const std::optional<ModelChoice>& current = workspace.models().choice();
        if (!connection && current && current->connection.id == *turn.connectionID)
            connection = current->connection;
    }
    if (!connection || !turn.model || !connection->enabledModels().contains(*turn.model))
        return std::nullopt;
    return ModelChoice{*connection, *turn.model};
}

bool TurnQueue::needsModel(const QueuedTurn& turn, const std::optional<ModelChoice>& choice) const
{
    if (turn.command || choice)
        return false;
    // Asks the special kinds with the same empty choice that start would get; the work they return
    // is only tested for presence here, not run.
    for (const SpecialTurn& kind : m_specialTurns) {
        if (kind.work && kind.work(turn, choice))
            return false;
        if (kind.answer && !kind.answer(turn, choice).isEmpty())
            return false;
    }
    return true;
}

QCoro::Task<> TurnQueue::startNext()
{
    QPointer<TurnLifecycle> self(&m_turns);
    Workspace& workspace = m_turns.workspace();
    // A copy, because the history can change during each co_await in the loop.
    const QList<QueuedTurn> waiting = workspace.history().queuedTurns.value_or(QList<QueuedTurn>{});
    QSet<QUuid> seen;
    for (const QueuedTurn& turn : waiting) {
        if (seen.contains(turn.conversation))
            continue;
        // Marked as seen before the checks, so a blocked first turn holds back the later ones of
        // its conversation. With A1 paused, A2 and B1 queued, A2 is skipped and B1 is tried.
        seen.insert(turn.conversation);
        // An earlier start of this walk (or another walk) may have taken it meanwhile.
        bool stillWaiting = false;
        for (const QueuedTurn& stored : workspace.history().queuedTurns.value_or(QList<QueuedTurn>{}))
            stillWaiting = stillWaiting || stored.message.id == turn.message.id;
        const Conversation* conversation = workspace.history().conversation(turn.conversation);
        if (!stillWaiting || !m_automatic.contains(turn.message.id) || m_turns.isBusy(turn.conversation)
            || !conversation || conversation->isArchived())
            continue;
        const std::optional<ModelChoice> chosen = choice(turn);
        if (needsModel(turn, chosen)) {
            // Pausing stops later walks from repeating the notice; other conversations in this
            // walk still get their chance.
            pause(turn.conversation);
            workspace.setNotice(
                QStringLiteral("队列已暂停。请恢复消息使用的 API 连接和模型，或移除该消息后重新发送。"));
            continue;
        }
        const bool started = co_await m_turns.start(turn, chosen);
        if (!self)
            co_return;
        // A failed start pauses the whole conversation, so the same turn is not retried on each
        // walk.
        if (!started)
            pause(turn.conversation);
    }
}

// Holds a QPointer instead of relying on the queue, which may be destroyed along with the
// lifecycle during the yield.
QCoro::Task<> TurnQueue::startNextLater(QPointer<TurnLifecycle> turns)
{
    co_await async::yield();
    if (turns)
        co_await turns->startNextQueued();
}

QCoro::Task<> TurnQueue::remove(QUuid messageID)
{
    QPointer<TurnLifecycle> self(&m_turns);
    Workspace& workspace = m_turns.workspace();
    const std::optional<qsizetype> index = recordrules::queuedIndex(workspace.history(), messageID);
    if (!index)
        co_return;
    const QueuedTurn removed = workspace.history().queuedTurns->at(*index);
    workspace.modifyHistory([&](History& history) { history.queuedTurns->removeAt(*index); });
    const bool saved = co_await workspace.persist();
    if (!self)
        co_return;
    if (!saved) {
        workspace.modifyHistory([&](History& history) {
            if (!history.queuedTurns)
                history.queuedTurns = QList<QueuedTurn>{};
            // The queue may have shrunk during the save, so the position is clamped: a turn
            // removed from index 2 returns at index 1 if one entry is left.
            history.queuedTurns->insert(std::min(*index, history.queuedTurns->size()), removed);
        });
        co_return;
    }
    // Mark and images go only after the save succeeded; until then the turn may have to come back
    // complete.
    m_automatic.remove(messageID);
    TurnDelivery::removeImages(workspace, removed.message);
    // The removed turn may have been holding back the next one of its conversation.
    co_await startNext();
}

QCoro::Task<> TurnQueue::resumeSelected()
{
    WorkspaceSessions& sessions = m_turns.workspace().sessions();
    if (sessions.shown().isCurrentChatRunning())
        co_return;
    // Marks the shown conversation's whole queue, so the later turns follow by themselves; the
    // walk below also covers other conversations.
    for (const QueuedTurn& turn : sessions.selectedQueue())
        m_automatic.insert(turn.message.id);
    co_await startNext();
}
