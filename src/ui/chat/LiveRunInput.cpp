/*
 * Gathers one snapshot of the shown conversation for the run-progress block. The speaker is
 * settled first, because it decides which finished operations reach the card. The rest is copied
 * from the session, its stream frame and the running run, which may be null between runs.
 */
#include "ui/chat/LiveRunInput.h"

#include "store/WorkspaceSessions.h"

LiveRunState LiveRunState::read(const WorkspaceSessions& sessions, Timestamp now,
                                const std::optional<RolePortraits>& portraits)
{
    LiveRunState state;
    const ConversationSession& session = sessions.shown().session();
    const Run* running = sessions.shown().running();
    if (session.takingTask)
        state.speaker = session.takingTask;
    std::optional<QUuid> speakerID;
    if (session.takingTask) {
        // Text that is no valid id parses to a null QUuid, which leaves speakerID empty, as if no
        // role were answering.
        const QUuid id = QUuid::fromString(session.takingTask->value(QStringLiteral("id")).toString());
        if (!id.isNull())
            speakerID = id;
        if (speakerID && portraits)
            state.speakerPortrait = portraits->value(*speakerID);
    }
    LiveTurnInput& card = state.card;
    // Optionals are compared, so with no speaker the card gets just the operations that name none.
    if (running && running->operations)
        for (const ChatOperation& operation : *running->operations)
            if (operation.speakerID() == speakerID)
                card.completedRows.append(operation);
    // Without a run the start moves with now, so two such snapshots differ whenever now does.
    card.startDate = running ? running->created : now;
    card.pausedAt = session.pauseGate.at;
    card.currentOperation = sessions.currentOperation();
    const StreamFrame& frame = session.frame;
    card.preparingProgress = frame.toolProgress;
    card.preparingTarget = frame.preparingToolTarget;
    card.liveReasoning = frame.liveReasoning;
    card.liveNote = frame.liveNote;
    card.streamingText = frame.streamingText;
    card.lastTextTokenAt = frame.lastTextTokenAt;
    card.toolsAvailable = session.modelReplyUsesTools;
    // A waiting approval hides the frame's own activity text.
    card.fallbackActivity = session.approval ? QStringLiteral("等待确认操作") : frame.activity;
    card.awaitingApproval = session.approval.has_value();
    card.preparingCodePreview = frame.preparingCodePreview;
    card.reasoningEndsInFence = sessions.streamFrame().reasoningFences.inside;
    card.streamEndsInFence = sessions.streamFrame().textFences.inside;
    card.milestones = running ? running->thinkingMilestones().value_or(QStringList{}) : QStringList{};
    state.runID = session.currentRun;
    state.approval = session.approval;
    return state;
}
