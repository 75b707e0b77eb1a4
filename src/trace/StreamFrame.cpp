/*
 * Decides whether a frame holds anything worth tracing, testing the cheap fields before looking
 * into the streamed text.
 */
#include "trace/StreamFrame.h"

bool StreamFrame::carriesTrace() const
{
    if (toolProgress || !liveReasoning.isEmpty() || !liveNote.isEmpty())
        return true;
    // Leading white space is skipped, so "\n <think>" still counts; the tag must be complete.
    qsizetype start = 0;
    while (start < streamingText.size() && streamingText.at(start).isSpace())
        ++start;
    return QStringView(streamingText).mid(start).startsWith(u"<think>");
}
