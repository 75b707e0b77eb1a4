#pragma once

#include "base/Timestamp.h"
#include "trace/LiveThoughtHeadline.h"
#include "trace/OperationCodePreview.h"
#include "trace/ReplyProgress.h"

#include <QString>
#include <optional>

// The snapshot of a streaming reply that the live reply views draw. Not stored.
struct StreamFrame {
    std::optional<ReplyProgress> toolProgress;
    std::optional<QString> preparingToolTarget;
    std::optional<OperationCodePreview> preparingCodePreview;
    LiveThoughtHeadline::FenceCursor reasoningFences;
    LiveThoughtHeadline::FenceCursor textFences;
    QString liveReasoning;
    QString liveNote;
    QString streamingText;
    std::optional<Timestamp> lastTextTokenAt;
    QString activity;

    // Whether a live save would carry something: tool progress, reasoning, a
    // note, or answer text that opens with an inline think block.
    bool carriesTrace() const;

    bool operator==(const StreamFrame&) const = default;
};
