/*
 * Compares stream frames and keeps the deadline for trace saves. The two comparisons are pure,
 * while takeTraceSave moves the session's deadline whenever it returns true, so a caller should
 * ask once per intended save.
 */
#include "trace/StreamFrameStaging.h"

namespace StreamFrameStaging {

bool previewTargetChanged(const StreamFrame& previous, const StreamFrame& next)
{
    if (!next.preparingCodePreview)
        return false;
    // Both frames have a preview from here on; a path that appears where there was none also
    // counts as a change.
    if (!previous.preparingCodePreview)
        return true;
    return previous.preparingCodePreview->filePath != next.preparingCodePreview->filePath;
}

bool firstSignal(const StreamFrame& published, const StreamFrame& next)
{
    return (published.liveReasoning.isEmpty() && !next.liveReasoning.isEmpty())
        || (published.liveNote.isEmpty() && !next.liveNote.isEmpty())
        || (!published.lastTextTokenAt && next.lastTextTokenAt);
}

bool takeTraceSave(ConversationSession& session, const StreamFrame& frame, Timestamp now)
{
    // After a save at 10 s the deadline is 15 s: a call at 14.9 s is refused, one at 15 s passes.
    // With no deadline yet, the first call passes.
    if (session.staging.nextTraceSave && now.seconds < session.staging.nextTraceSave->seconds)
        return false;
    // Tested before the deadline moves, so an empty frame does not use up the interval.
    if (!frame.carriesTrace())
        return false;
    session.staging.nextTraceSave = now.addSeconds(traceSaveIntervalSeconds);
    return true;
}

}  // namespace StreamFrameStaging
