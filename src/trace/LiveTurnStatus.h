#pragma once

#include "trace/ChatOperation.h"
#include "trace/OperationCodePreview.h"
#include "trace/ReplyProgress.h"

#include <QList>
#include <QString>
#include <optional>

// The one status line of the live turn view, as a pure function of what the
// view knows, and the reasoning not yet attached to a finished step.
namespace LiveTurnStatus {

struct Input {
    bool paused = false;
    bool awaitingApproval = false;  // the current step waits on its card
    std::optional<ChatOperation> currentOperation;
    std::optional<ReplyProgress> preparingProgress;
    std::optional<QString> preparingTarget;
    std::optional<OperationCodePreview> preparingCodePreview;
    bool settledLeadIn = false;
    std::optional<QString> inlineThought;
    bool inUnclosedThink = false;
    QString reasoningText;  // see combinedReasoning
    bool answerShown = false;
    std::optional<bool> reasoningEndsInsideFence;
    std::optional<bool> answerEndsInsideFence;
    QString fallbackActivity;
    int completedSteps = 0;
};

QString line(const Input& input);

// The live reasoning, extended by an empty line and the inline thought unless
// it already ends with that thought.
QString combinedReasoning(const QString& liveReasoning, const std::optional<QString>& inlineThought);

// Whether an answer is short enough to be a lead-in: not empty, at most 180
// characters on at most two lines, without a fence.
bool shortLeadIn(const QString& answer);

// The reasoning left after removing, in order, each step's reasoning that
// prefixes what remains (with the white space after it).
QString pendingReasoning(const QString& reasoning, const QList<ChatOperation>& operations);

}  // namespace LiveTurnStatus
