#pragma once

#include "base/CancellationToken.h"
#include "provider/ModelChoice.h"
#include "provider/ModelSession.h"
#include "studio/StudioDualDraftShadow.h"
#include "studio/records/StudioDualDraftResult.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

namespace StudioDualDraft {

inline constexpr int kClosingRound = 19;
inline constexpr qsizetype kMaxCallsPerReply = 12;
inline constexpr qsizetype kMaxStagedBytes = 4194304;
inline constexpr qsizetype kToolResultBytes = 48000;
inline constexpr qsizetype kSummaryBytes = 4000;

// The pause and stop gate of a draft: awaited before every request, after
// every reply and before every tool call.
using Checkpoint = std::function<QCoro::Task<>()>;

// One slot's model working round after round in its shadow copy: its tool
// calls run there, its writes are held back. Returns the slot's candidate;
// a failure of the loop lands in the candidate's error. Throws Cancelled only
// when the task is cancelled or checkpoint throws Cancelled. Main thread.
QCoro::Task<StudioDraftCandidate> candidate(QString slot, ModelChoice choice, QString key, Shadow shadow,
                                            QList<QJsonObject> context, QList<QJsonObject> tools,
                                            std::optional<ModelSession> session, Checkpoint checkpoint,
                                            CancellationToken cancellation);

// The first message of the slot's conversation.
QString systemPrompt(const QString& slot, const QString& listing);

}  // namespace StudioDualDraft
