#pragma once

#include "base/Timestamp.h"
#include "trace/ConversationSession.h"
#include "trace/StreamFrame.h"

// The decisions of staging a stream frame: when a staged frame is published
// at once instead of after the 32 ms cadence, and when the live trace is due.
namespace StreamFrameStaging {

constexpr qint64 publishDelayMs = 32;
// A frame staged this long after the last publication goes out at once: the
// stream's hand-overs come every 32 ms, give or take the main loop's latency.
constexpr qint64 publishAtOnceAfterMs = 24;
constexpr double traceSaveIntervalSeconds = 5;

// next shows a code preview for another file than previous (or previous had none).
bool previewTargetChanged(const StreamFrame& previous, const StreamFrame& next);

// The first reasoning, the first note or the first answer token arrived,
// compared with the frame last published.
bool firstSignal(const StreamFrame& published, const StreamFrame& next);

// Whether the live trace of frame is saved now. When it is, the session's
// next save moves 5 seconds on; a frame without trace content changes nothing.
bool takeTraceSave(ConversationSession& session, const StreamFrame& frame, Timestamp now);

}  // namespace StreamFrameStaging
