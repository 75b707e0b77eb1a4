/*
 * Throttles the progress reports of streaming tool calls. publish() compares a draft with the
 * state kept for its call id, returns early when nothing is due, and otherwise sends the call,
 * size, target and code to the sink in that order before storing the new state.
 */
#include "trace/ToolDraftProgress.h"

#include "base/Clock.h"

#include <limits>

void ToolDraftProgress::publish(const std::shared_ptr<const StreamingToolDraft>& draft, const QString& id, bool flush,
                                const Sink& sink)
{
    if (!sink || id.isEmpty() || !draft)
        return;
    const double now = double(Clock::current().monotonicMs()) / 1000.0;
    const auto found = m_states.constFind(id);
    State state;
    // With no earlier report the elapsed time is infinite, so a call's first draft is due at once.
    state.lastUpdate = -std::numeric_limits<double>::infinity();
    if (found != m_states.constEnd())
        state = found.value();
    // Even flush doesn't repeat a draft whose object and byte count are both unchanged.
    if (state.lastDraft == draft && draft->byteCount() == state.byteCount)
        return;

    const bool newlyBlocked = state.sentCode && draft->blocksPreview();
    const std::optional<QString> path = draft->completePathLike();
    if (!flush && !newlyBlocked) {
        const bool due = path != state.publishedPath || now - state.lastUpdate >= kInterval
            || (!state.sentCode && draft->hasCode());
        if (!due)
            return;
    }

    // Announces the call again when its preview becomes blocked, though its id is already the
    // visible one.
    if (!m_visibleID || *m_visibleID != id || newlyBlocked)
        sink(ReplyProgress::preparingCall(id, draft->name()));
    m_visibleID = id;
    sink(ReplyProgress::preparing(draft->name(), draft->byteCount()));
    if (const auto target = draft->target())
        sink(ReplyProgress::preparingTarget(*target));
    const auto preview = draft->preview();
    if (preview)
        sink(ReplyProgress::preparingCode(*preview));

    State next;
    next.lastUpdate = now;
    next.publishedPath = path;
    next.sentCode = preview.has_value();
    next.byteCount = draft->byteCount();
    next.lastDraft = draft;
    m_states.insert(id, next);
}
