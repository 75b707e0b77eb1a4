#pragma once

#include "base/Timestamp.h"
#include "trace/ChatOperation.h"
#include "trace/OperationCodePreview.h"
#include "trace/ReplyProgress.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the live progress card of a running turn is drawn from; the transcript
// fills it from the session and its stream frame.
struct LiveTurnInput {
    Timestamp startDate;
    std::optional<Timestamp> pausedAt;
    QList<ChatOperation> completedRows;
    std::optional<ChatOperation> currentOperation;
    std::optional<ReplyProgress> preparingProgress;
    std::optional<QString> preparingTarget;
    QString liveReasoning;
    QString liveNote;
    QString streamingText;
    std::optional<Timestamp> lastTextTokenAt;
    bool toolsAvailable = false;
    QString fallbackActivity;
    std::optional<OperationCodePreview> preparingCodePreview;
    std::optional<bool> reasoningEndsInFence;
    std::optional<bool> streamEndsInFence;
    QStringList milestones;
    bool awaitingApproval = false;  // a card waits for the user's answer

    bool operator==(const LiveTurnInput&) const = default;
};

// The card's derived values, computed afresh on every draw.
struct LiveTurnProgressModel {
    static constexpr double kSettleSeconds = 0.55;

    QString answerText;
    bool inUnclosedThink = false;
    std::optional<QString> thought;
    std::optional<Timestamp> shortReplyTokenAt;
    std::optional<bool> shortReplySettled;
    QString reasoningText;
    QString narrationText;
    bool showsAnswer = false;
    QString statusLine;
    bool hasTrace = false;
    std::optional<OperationCodePreview> livePreview;
    bool hasLiveActivity = false;
    std::optional<QString> preparingEngineeringTool;

    // settledToken: the last token time after which the short reply rested.
    static LiveTurnProgressModel make(const LiveTurnInput& input, const std::optional<Timestamp>& settledToken);

    // The part of the reasoning no completed step has taken yet.
    static QString pendingReasoning(const QString& reasoning, const QList<ChatOperation>& rows);
};

// Engineering steps: shell commands, code changes, local file and project tools.
namespace EngineeringSteps {

bool isEngineeringTool(const QString& name);
bool isEngineeringStep(const ChatOperation& op);
// The last three (two with a pending tool) engineering steps, oldest first.
QList<ChatOperation> recent(const QList<ChatOperation>& completed, const std::optional<ChatOperation>& current,
                            bool hasPendingTool);

}  // namespace EngineeringSteps
