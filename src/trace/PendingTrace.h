#pragma once

#include "base/Timestamp.h"
#include "base/Text.h"
#include "trace/ChatOperation.h"
#include "trace/ConversationSession.h"
#include "trace/InlineThinkParser.h"
#include "trace/InterruptedFileDraft.h"
#include "trace/StreamFrame.h"

#include <QList>
#include <QString>
#include <optional>

// Folding a session's live stream frame into the stored trace of its run:
// reasoning, progress note, streamed file drafts and the step in progress with the steps that follow it.
namespace PendingTrace {

// The draft record of the tool call whose arguments stream in frame (its
// progress is "preparing"), stamped with speaker; none otherwise.
std::optional<ChatOperation> pendingDraft(const StreamFrame& frame, const std::optional<QUuid>& speaker);

// Appends draft, or replaces in place the newest draft row of the same tool,
// speaker and file (keeping that row's id, and its reasoning and note where
// draft has none). Finished rows are never replaced.
void appendDraft(QList<ChatOperation>& operations, const ChatOperation& draft);

// Switches the previewed call to id: the draft of the call shown until now
// waits in otherDrafts, a waiting draft of id comes back as the shown target.
void selectPreviewCall(ConversationSession& session, const QString& id, const QString& name, StreamFrame& frame);

// The reasoning of a frame: the live reasoning and the inline thought of the
// streamed text, the non-empty ones joined by an empty line.
QString reasoningText(const StreamFrame& frame, InlineThinkParser::Result* split = nullptr);

// Folds frame into run. RunRecord has retainThought(), operations (optional
// list of ChatOperation), traceUpdatedAt, and progressNote and unfinishedFile
// (optional InterruptedFileDraft) written through extras().
template <typename RunRecord>
void append(RunRecord& run, const ConversationSession& session, const StreamFrame& frame, bool interrupted,
            Timestamp now)
{
    InlineThinkParser::Result split;
    const QString reasoning = reasoningText(frame, &split);
    auto addDraft = [&run](const ChatOperation& draft) {
        if (!run.operations)
            run.operations = QList<ChatOperation>{};
        appendDraft(*run.operations, draft);
    };
    for (const ConversationSession::OtherDraft& other : session.drafts.others)
        addDraft(other.row);

    if (!session.operation) {
        if (std::optional<ChatOperation> draft = pendingDraft(frame, session.speakerID())) {
            if (session.drafts.directArtifactFence) {
                if (interrupted)
                    draft->state = ChatOperation::State::interrupted;
                const InterruptedFileDraft::Row row{
                    draft->state ? ChatOperation::stateRawValue(*draft->state) : QString(),
                    draft->codePreview, draft->draftToolName(), draft->detail};
                run.extras().unfinishedFile = InterruptedFileDraft::fromRow(row, *session.drafts.directArtifactFence);
            }
            draft->extras().note = frame.liveNote.isEmpty() ? std::nullopt : std::optional<QString>(frame.liveNote);
            draft->extras().reasoning = reasoning.isEmpty() ? std::nullopt : std::optional<QString>(reasoning);
            draft->extras().speakerID = session.speakerID();
            addDraft(*draft);
        } else {
            run.retainThought(reasoning);
            const QString note = text::trimmed(frame.liveNote);
            if (!note.isEmpty() && note != split.answer)
                run.extras().progressNote = note;
        }
    } else {
        ChatOperation step = *session.operation;
        if (step.codePreview && !step.state)
            step.state = ChatOperation::State::interrupted;
        if (!run.operations)
            run.operations = QList<ChatOperation>{};
        run.operations->append(step);
        run.operations->append(session.followingSteps);
    }

    if (reasoning.isEmpty() && frame.liveNote.isEmpty() && !frame.toolProgress && !session.operation)
        return;
    run.traceUpdatedAt = now;
}

}  // namespace PendingTrace
