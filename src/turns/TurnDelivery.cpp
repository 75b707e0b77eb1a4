/*
 * Routes a turn to one of three ends: into the live run, into the queue, or to a fresh start.
 * Steering appends the message to the history and saves it before the session hears of it, so a
 * failed save can be undone without the run having seen anything. While the lifecycle lives, a
 * false result means the message's stored images are gone, whichever branch failed. A delivered
 * turn may also reset the composer's collaboration draft.
 */
#include "turns/TurnDelivery.h"

#include "attachments/ChatImageStore.h"
#include "commands/WorkspaceStudio.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ChatImageReference.h"
#include "turns/TurnLifecycle.h"
#include "turns/TurnQueue.h"

#include <QFile>
#include <QPointer>

namespace {

bool isDualDraft(const std::optional<StudioCollaboration>& collaboration)
{
    return collaboration && collaboration->mode == StudioCollaborationMode::dualDraftOnce;
}

// Gives the position for direct indexing, or -1 for an unknown id. It goes stale once the list
// changes, so use it before the next co_await.
qsizetype conversationIndex(const History& history, const QUuid& id)
{
    for (qsizetype i = 0; i < history.conversations.size(); ++i)
        if (history.conversations.at(i).id == id)
            return i;
    return -1;
}

}  // namespace

void TurnDelivery::removeImages(Workspace& workspace, const Message& message)
{
    ChatImageStore(workspace.composer().imageFolder()).remove(ChatImageStore::references(message));
}

QCoro::Task<bool> TurnDelivery::deliver(QueuedTurn turn, std::optional<ModelChoice> choice, bool queue, bool steering)
{
    QPointer<TurnLifecycle> self(&m_turns);
    Workspace& workspace = m_turns.workspace();
    const qsizetype index = conversationIndex(workspace.history(), turn.conversation);
    if (index < 0) {
        removeImages(workspace, turn.message);
        co_return false;
    }
    bool delivered = false;
    if (steering) {
        delivered = co_await steer(index, turn);
    } else {
        // A turn also waits when an earlier one of its conversation is still queued, even with no
        // run live. With A1 paused in the queue and A idle, A2 is queued behind A1 instead of
        // overtaking it.
        bool waits = queue || m_turns.isBusy(turn.conversation);
        if (!waits && workspace.history().queuedTurns) {
            for (const QueuedTurn& waiting : *workspace.history().queuedTurns)
                waits = waits || waiting.conversation == turn.conversation;
        }
        if (waits) {
            delivered = co_await m_queue.add(turn);
        } else {
            delivered = co_await m_turns.start(turn, choice);
            if (!self)
                co_return false;
            // Only the start branch needs this: steer and TurnQueue::add remove the images
            // themselves when their save fails.
            if (!delivered)
                removeImages(workspace, turn.message);
        }
    }
    if (!self || !delivered)
        co_return false;
    afterDelivery(turn);
    co_return true;
}

void TurnDelivery::afterDelivery(const QueuedTurn& turn)
{
    if (!isDualDraft(turn.collaboration))
        return;
    Workspace& workspace = m_turns.workspace();
    ComposerContext& composer = workspace.composer();
    QMap<ComposerContext::Key, StudioCollaboration> drafts = composer.collaborationDrafts();
    // The draft is reset only while it still equals what the turn was sent with; a choice the user
    // made during the delivery stays.
    const auto found = drafts.constFind(turn.conversation);
    if (found == drafts.constEnd() || found.value() != *turn.collaboration)
        return;
    // The dual-draft choice holds for one turn only.
    StudioCollaboration reset;
    reset.mode = workspacestudio::defaultCollaborationMode(workspace);
    drafts.insert(turn.conversation, reset);
    composer.setCollaborationDrafts(drafts);
}

QCoro::Task<bool> TurnDelivery::steer(qsizetype index, QueuedTurn turn)
{
    QPointer<TurnLifecycle> self(&m_turns);
    Workspace& workspace = m_turns.workspace();
    // The index is used here, before the first suspension; after the save the conversation is
    // found by id, as positions may have shifted.
    workspace.modifyHistory([&](History& history) { history.conversations[index].messages.append(turn.message); });
    const bool saved = co_await workspace.persist();
    if (!self)
        co_return false;
    if (!saved) {
        // Takes the message back only if it is still the last one, so a message appended during
        // the save is not removed in its place.
        workspace.modifyHistory([&](History& history) {
            if (Conversation* conversation = history.conversation(turn.conversation); conversation
                && !conversation->messages.isEmpty() && conversation->messages.last().id == turn.message.id)
                conversation->messages.removeLast();
        });
        removeImages(workspace, turn.message);
        co_return false;
    }

    WorkspaceSessions& sessions = workspace.sessions();
    // The live run of the turn's conversation. When it ended during the save
    // the message stays in the conversation, and no other run takes it in.
    RunContext context;
    context.workspace = &workspace;
    context.session = sessions.router().find(turn.conversation);
    context.conversationId = turn.conversation;
    // The saved message already counts as delivered, so true is returned and its images are kept.
    if (!context.session)
        co_return true;
    ConversationSession& session = sessions.of(context).session();
    if (session.active)
        context.cancellation = *session.active;
    // deliverSteer counts the message and cancels the model request in flight.
    session.deliverSteer(turn.message.toJson());
    // Runs before the clears below, because it copies the partial reply from the live frame into
    // the run's trace. It is skipped while an operation is in progress.
    if (session.currentRun && !session.operation)
        m_turns.preserveInterruptedTrace(context, *session.currentRun);
    // A pending approval is answered with false, so the run does not keep waiting on a question
    // asked before the new message.
    if (session.approval)
        sessions.of(context).resolve(false, std::nullopt);
    sessions.of(context).flushStreamFrame(true);

    // One entry per part of the live frame; text and reasoning are cleared together with their
    // fences so that neither outlives the other.
    const std::function<void(StreamFrame&)> clears[] = {
        [](StreamFrame& f) {
            f.streamingText.clear();
            f.textFences = {};
        },
        [](StreamFrame& f) { f.liveNote.clear(); },
        [](StreamFrame& f) {
            f.liveReasoning.clear();
            f.reasoningFences = {};
        },
        [](StreamFrame& f) { f.toolProgress.reset(); },
        [](StreamFrame& f) { f.preparingToolTarget.reset(); },
        [](StreamFrame& f) { f.preparingCodePreview.reset(); },
        [](StreamFrame& f) { f.lastTextTokenAt.reset(); },
    };
    const qsizetype count = std::size(clears);
    // The frame is read anew for each step and published before the next, so the parts vanish one
    // after another. With seven entries there are six flushes; the last clear stays staged when
    // updateRun is called.
    for (qsizetype i = 0; i < count; ++i) {
        StreamFrame frame = sessions.of(context).runFrame();
        clears[i](frame);
        sessions.of(context).setRunFrame(frame);
        if (i + 1 < count)
            sessions.of(context).flushStreamFrame(true);
    }
    m_turns.updateRun(context, runstatus::running, QStringLiteral("已收到补充要求"));
    co_return true;
}
