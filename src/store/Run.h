#pragma once

#include "base/Boxed.h"
#include "base/OptionalString.h"
#include "base/OptionalTimestamp.h"
#include "base/Timestamp.h"
#include "integrity/ExecutionIntegrityReceipt.h"
#include "store/GatewayRetryNote.h"
#include "studio/records/StudioCrossReview.h"
#include "studio/records/StudioDualDraftResult.h"
#include "studio/records/StudioHarmonyReport.h"
#include "trace/ChatOperation.h"
#include "trace/InterruptedFileDraft.h"
#include "trace/TaskCheckpoint.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <optional>

// The stored trace of one task. Its JSON form is kept in step in three places: see History.
struct Run {
    QUuid id;
    QUuid conversation;
    QString title;
    Timestamp created;
    QString status;  // runstatus::
    QStringList steps;
    std::optional<QList<ChatOperation>> operations;
    OptionalString thought;
    Boxed<QStringList> thinkingMilestones;
    Boxed<QString> progressNote;
    OptionalTimestamp finishedAt;
    std::optional<QUuid> requestID;
    std::optional<bool> statusQuery;
    std::optional<bool> streamInterrupted;  // both flags in the padding after requestID
    std::optional<qint64> requestVersion;
    Boxed<QList<TaskCheckpoint>> checkpoints;
    OptionalTimestamp traceUpdatedAt;
    Boxed<QList<GatewayRetryNote>> gatewayRetryNotes;
    Boxed<qint64> failedGatewayStatus;  // only after a gateway failure
    // Boxed fields are rarely set: one pointer wide each.
    Boxed<InterruptedFileDraft> unfinishedFile;
    Boxed<StudioCrossReview> crossReview;
    Boxed<ExecutionIntegrityReceipt> integrity;
    Boxed<StudioHarmonyReport> harmony;
    Boxed<QString> collaborationError;
    Boxed<StudioDualDraftResult> dualDraft;

    // A new run: a fresh id and the current time as "created".
    static Run make(const QUuid& conversation, QString title, QString status);

    // Folds streamed reasoning into "thought": a text that extends the kept
    // one replaces it, one already at its end changes nothing, others are
    // appended after a blank line.
    void retainThought(const QString& reasoning);

    QJsonObject toJson() const;  // in step with historyjsonwriter and historyrecordreader
    static Run fromJson(const QJsonObject& object);

    bool operator==(const Run&) const = default;
};
