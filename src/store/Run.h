#pragma once

#include "base/Boxed.h"
#include "base/BoxedPart.h"
#include "base/OptionalString.h"
#include "base/OptionalTimestamp.h"
#include "base/Timestamp.h"
#include "integrity/ExecutionIntegrityReceipt.h"
#include "store/GatewayRetryNote.h"
#include "store/RunOperations.h"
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

// The rarely set fields of a run, kept apart (see Run::extras).
struct RunExtras {
    Boxed<QStringList> thinkingMilestones;
    Boxed<QString> progressNote;
    Boxed<QList<TaskCheckpoint>> checkpoints;
    Boxed<QList<GatewayRetryNote>> gatewayRetryNotes;
    Boxed<qint64> failedGatewayStatus;  // only after a gateway failure
    Boxed<InterruptedFileDraft> unfinishedFile;
    Boxed<StudioCrossReview> crossReview;
    Boxed<ExecutionIntegrityReceipt> integrity;
    Boxed<StudioHarmonyReport> harmony;
    Boxed<QString> collaborationError;
    Boxed<StudioDualDraftResult> dualDraft;

    bool operator==(const RunExtras&) const = default;
};

// The stored trace of one task. Its JSON form is kept in step in three places: see History.
struct Run {
    QUuid id;
    QUuid conversation;
    QString title;
    Timestamp created;
    QString status;  // runstatus::
    QStringList steps;
    RunOperations operations;
    OptionalString thought;
    OptionalTimestamp finishedAt;
    std::optional<QUuid> requestID;
    std::optional<bool> statusQuery;
    std::optional<bool> streamInterrupted;  // both flags in the padding after requestID
    std::optional<qint64> requestVersion;
    OptionalTimestamp traceUpdatedAt;

    const Boxed<QStringList>& thinkingMilestones() const { return m_extras.get().thinkingMilestones; }
    const Boxed<QString>& progressNote() const { return m_extras.get().progressNote; }
    const Boxed<QList<TaskCheckpoint>>& checkpoints() const { return m_extras.get().checkpoints; }
    const Boxed<QList<GatewayRetryNote>>& gatewayRetryNotes() const { return m_extras.get().gatewayRetryNotes; }
    const Boxed<qint64>& failedGatewayStatus() const { return m_extras.get().failedGatewayStatus; }
    const Boxed<InterruptedFileDraft>& unfinishedFile() const { return m_extras.get().unfinishedFile; }
    const Boxed<StudioCrossReview>& crossReview() const { return m_extras.get().crossReview; }
    const Boxed<ExecutionIntegrityReceipt>& integrity() const { return m_extras.get().integrity; }
    const Boxed<StudioHarmonyReport>& harmony() const { return m_extras.get().harmony; }
    const Boxed<QString>& collaborationError() const { return m_extras.get().collaborationError; }
    const Boxed<StudioDualDraftResult>& dualDraft() const { return m_extras.get().dualDraft; }
    // The rarely set fields for writing: made on first use.
    RunExtras& extras() { return m_extras.edit(); }

    // A new run: a fresh id and the current time as "created".
    static Run make(const QUuid& conversation, QString title, QString status);

    // Folds streamed reasoning into "thought": a text that extends the kept
    // one replaces it, one already at its end changes nothing, others are
    // appended after a blank line.
    void retainThought(const QString& reasoning);

    QJsonObject toJson() const;  // in step with historyjsonwriter and historyrecordreader
    static Run fromJson(const QJsonObject& object);

    bool operator==(const Run&) const = default;

private:
    BoxedPart<RunExtras> m_extras;
};
