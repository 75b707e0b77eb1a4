/*
 * Turns the tool call being streamed into a draft row and keeps such rows unique per tool, speaker
 * and target. pendingDraft builds the row from a frame, appendDraft merges it into a stored list,
 * and selectPreviewCall parks the shown draft in the session when another call takes over the
 * preview. The parked rows and the frame's own draft meet again when the header's append folds
 * them into a run through appendDraft.
 */
#include "trace/PendingTrace.h"

namespace PendingTrace {

namespace {

const QString kPlaceholderTarget = QStringLiteral("正在生成参数…");

// The key that tells drafts apart: the previewed file path when there is one, otherwise the target
// summary.
std::optional<QString> draftKey(const ChatOperation& operation)
{
    if (operation.codePreview && operation.codePreview->filePath)
        return operation.codePreview->filePath;
    return operation.targetSummary;
}

bool hasState(const ChatOperation& operation, ChatOperation::State state)
{
    return operation.state && *operation.state == state;
}

bool emptyText(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

}  // namespace

std::optional<ChatOperation> pendingDraft(const StreamFrame& frame, const std::optional<QUuid>& speaker)
{
    if (!frame.toolProgress)
        return std::nullopt;
    const auto* preparing = frame.toolProgress->as<ReplyProgress::Preparing>();
    if (!preparing)
        return std::nullopt;
    // Both tools are recorded under one name, so a continued draft can replace the save_text row
    // of the same file in appendDraft, which compares tool names.
    const QString name = preparing->name == u"continue_file_draft" ? QStringLiteral("save_text") : preparing->name;
    ChatOperation draft = ChatOperation::tool(name, std::nullopt, frame.preparingToolTarget);
    draft.extras().draftToolName = name;
    draft.state = ChatOperation::State::draft;
    if (frame.preparingCodePreview)
        draft.codePreview = frame.preparingCodePreview;
    draft.extras().speakerID = speaker;
    return draft;
}

void appendDraft(QList<ChatOperation>& operations, const ChatOperation& draft)
{
    if (!hasState(draft, ChatOperation::State::draft)) {
        operations.append(draft);
        return;
    }
    const std::optional<QString> key = draftKey(draft);
    // A draft without a usable key cannot be matched. The placeholder text counts as no key, since
    // two unrelated calls that both still show it would otherwise merge into one row.
    if (!draft.draftToolName() || !key || key->isEmpty() || *key == kPlaceholderTarget) {
        operations.append(draft);
        return;
    }
    // The search runs backwards so that the newest matching draft is the one replaced.
    for (qsizetype i = operations.size() - 1; i >= 0; --i) {
        const ChatOperation& earlier = operations.at(i);
        if (!hasState(earlier, ChatOperation::State::draft) || earlier.draftToolName() != draft.draftToolName()
            || earlier.speakerID() != draft.speakerID())
            continue;
        const std::optional<QString> earlierKey = draftKey(earlier);
        if (!earlierKey || *earlierKey != *key)
            continue;
        // The new draft's content wins, but the row keeps its earlier id and its place in the
        // list. Reasoning and note fall back to the earlier ones when the new draft has none or an
        // empty text.
        ChatOperation merged = draft;
        merged.id = earlier.id;
        if (emptyText(merged.reasoning()))
            merged.extras().reasoning = earlier.reasoning();
        if (emptyText(merged.note()))
            merged.extras().note = earlier.note();
        operations[i] = merged;
        return;
    }
    operations.append(draft);
}

void selectPreviewCall(ConversationSession& session, const QString& id, const QString& name, StreamFrame& frame)
{
    // The outgoing draft is built from the frame, so this has to happen before the frame's preview
    // fields are reset below. Selecting the same id again parks nothing.
    if (session.drafts.previewCallID && *session.drafts.previewCallID != id) {
        if (std::optional<ChatOperation> draft = pendingDraft(frame, session.speakerID()))
            session.drafts.others.append({*session.drafts.previewCallID, *draft});
    }
    session.drafts.previewCallID = id;
    std::optional<ChatOperation> restored;
    for (qsizetype i = 0; i < session.drafts.others.size(); ++i) {
        if (session.drafts.others.at(i).id == id) {
            // takeAt removes the waiting row, so the call is not held both as a parked draft and
            // as the shown one.
            restored = session.drafts.others.takeAt(i).row;
            break;
        }
    }
    // Only the target text of a restored draft returns to the frame; its code preview is cleared
    // and the byte count restarts at 0.
    frame.preparingCodePreview.reset();
    frame.preparingToolTarget = restored ? restored->targetSummary : std::nullopt;
    frame.toolProgress = ReplyProgress::preparing(name, 0);
}

QString reasoningText(const StreamFrame& frame, InlineThinkParser::Result* split)
{
    // The text is split once and the result handed out on request, which lets append compare the
    // answer part with the progress note.
    const InlineThinkParser::Result parts = InlineThinkParser::split(frame.streamingText);
    if (split)
        *split = parts;
    QStringList texts;
    if (!frame.liveReasoning.isEmpty())
        texts.append(frame.liveReasoning);
    if (parts.thought && !parts.thought->isEmpty())
        texts.append(*parts.thought);
    return texts.join(QStringLiteral("\n\n"));
}

}  // namespace PendingTrace
