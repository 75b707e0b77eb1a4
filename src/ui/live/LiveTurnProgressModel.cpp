/*
 * Turns one snapshot of a running turn into the values its card draws. The streamed text is split
 * into thought and answer, and the answer is then routed: it is shown as a reply, or it becomes
 * narration when it is a short lead-in that has settled or a tool is being prepared. Later values
 * build on earlier ones, so the order inside make matters, and the status line comes last. No
 * state is kept here; the caller passes in the token time that has settled.
 */
#include "ui/live/LiveTurnProgressModel.h"

#include "base/Text.h"
#include "trace/InlineThinkParser.h"
#include "trace/LiveTurnStatus.h"
#include "trace/ToolTraits.h"
#include "ui/reply/ReplyElicitationParser.h"

namespace EngineeringSteps {

bool isEngineeringTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::engineering);
}

bool isEngineeringStep(const ChatOperation& op)
{
    if (op.isShell == true || op.codePreview)
        return true;
    // The tool name is the part of the detail before the first double space: "read  a.txt" gives
    // "read". Without such a gap the whole detail is taken as the name.
    const qsizetype gap = op.detail.indexOf(QStringLiteral("  "));
    return isEngineeringTool(gap < 0 ? op.detail : op.detail.left(gap));
}

QList<ChatOperation> recent(const QList<ChatOperation>& completed, const std::optional<ChatOperation>& current,
                            bool hasPendingTool)
{
    QList<ChatOperation> candidates = completed;
    // The current operation goes last, so it counts as the newest and takes one of the places.
    if (current)
        candidates.append(*current);
    const qsizetype limit = hasPendingTool ? 2 : 3;
    QList<ChatOperation> out;
    // The walk runs from the newest back and stops at the limit; steps that are not engineering
    // ones use up no place.
    for (qsizetype i = candidates.size() - 1; i >= 0 && out.size() < limit; --i) {
        if (isEngineeringStep(candidates[i]))
            out.prepend(candidates[i]);
    }
    return out;
}

}  // namespace EngineeringSteps

QString LiveTurnProgressModel::pendingReasoning(const QString& reasoning, const QList<ChatOperation>& rows)
{
    return LiveTurnStatus::pendingReasoning(reasoning, rows);
}

LiveTurnProgressModel LiveTurnProgressModel::make(const LiveTurnInput& in, const std::optional<Timestamp>& settledToken)
{
    LiveTurnProgressModel m;
    const auto split = InlineThinkParser::split(in.streamingText);
    m.thought = split.thought;
    m.inUnclosedThink = split.inUnclosedThink;
    m.answerText = ReplyElicitationParser::parse(split.answer, true).cleanBody;

    // Only a short answer with tools available and no tool running or being prepared gets a token
    // time. In other cases shortReplySettled stays empty, which is neither true nor false in the
    // tests below.
    if (in.toolsAvailable && !in.currentOperation && !in.preparingProgress && LiveTurnStatus::shortLeadIn(m.answerText))
        m.shortReplyTokenAt = in.lastTextTokenAt;
    if (m.shortReplyTokenAt) {
        // While paused, the rest is measured up to the pause: a token at 10.0 s and a pause at
        // 10.6 s give 0.6 s, past the 0.55 limit. Otherwise the settled token must equal the
        // latest one, so a newer token makes the reply unsettled again.
        if (in.pausedAt)
            m.shortReplySettled = in.pausedAt->secondsSince(*m.shortReplyTokenAt) >= kSettleSeconds;
        else
            m.shortReplySettled = settledToken == m.shortReplyTokenAt;
    }

    // Blank reasoning counts as none.
    m.reasoningText = LiveTurnStatus::combinedReasoning(text::isBlank(in.liveReasoning) ? QString() : in.liveReasoning,
                                                        m.thought);

    if (!in.liveNote.isEmpty())
        m.narrationText = ReplyElicitationParser::parse(in.liveNote, true).cleanBody;
    else if (in.preparingProgress || m.shortReplySettled == true)
        m.narrationText = m.answerText;

    // A settled short reply is held back here because it already serves as narration, so the same
    // text is not drawn twice.
    m.showsAnswer = !m.answerText.isEmpty() && !in.preparingProgress && !in.currentOperation && !m.inUnclosedThink
                    && m.shortReplySettled != true;
    m.hasTrace = !in.completedRows.isEmpty() || in.currentOperation || in.preparingProgress
                 || !m.reasoningText.isEmpty() || !m.narrationText.trimmed().isEmpty();
    // A running operation takes precedence even when it has no code preview; the preparing preview
    // is then not used.
    if (in.currentOperation)
        m.livePreview = in.currentOperation->codePreview;
    else if (in.preparingProgress)
        m.livePreview = in.preparingCodePreview;
    m.hasLiveActivity = in.currentOperation || in.preparingProgress;
    if (!in.currentOperation && in.preparingProgress) {
        if (const auto* preparing = in.preparingProgress->as<ReplyProgress::Preparing>()) {
            if (EngineeringSteps::isEngineeringTool(preparing->name))
                m.preparingEngineeringTool = preparing->name;
        }
    }

    // The status is filled from the values derived above, not from the raw input, so its line
    // agrees with what the card shows.
    LiveTurnStatus::Input status;
    status.paused = in.pausedAt.has_value();
    status.awaitingApproval = in.awaitingApproval;
    status.currentOperation = in.currentOperation;
    status.preparingProgress = in.preparingProgress;
    status.preparingTarget = in.preparingTarget;
    status.preparingCodePreview = in.preparingCodePreview;
    status.settledLeadIn = m.shortReplySettled == true;
    status.inlineThought = m.thought;
    status.inUnclosedThink = m.inUnclosedThink;
    status.reasoningText = m.reasoningText;
    status.answerShown = m.showsAnswer;
    status.reasoningEndsInsideFence = in.reasoningEndsInFence;
    status.answerEndsInsideFence = in.streamEndsInFence;
    status.fallbackActivity = in.fallbackActivity;
    status.completedSteps = int(in.completedRows.size());
    m.statusLine = LiveTurnStatus::line(status);
    return m;
}
