#pragma once

#include "base/CancellationToken.h"
#include "base/Clock.h"
#include "base/OneShotWait.h"
#include "base/Timestamp.h"
#include "trace/Approval.h"
#include "trace/ChatOperation.h"
#include "trace/FileBaseline.h"
#include "trace/InterruptedFileDraft.h"
#include "trace/LiveVisualMonitor.h"
#include "trace/StreamFrame.h"
#include "trace/StreamingArtifactFence.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>

// The live, unsaved state of the one task that runs in a conversation. The
// Workspace owns the sessions (one per conversation with a live task, plus an
// idle one) and reaches them through the RunContext of the run that acts, or
// through the conversation the window shows. Main thread only.
class ConversationSession {
public:
    // A draft of an earlier tool call of the same reply whose preview was
    // displaced by a later call.
    struct OtherDraft {
        QString id;  // the tool call's id
        ChatOperation row;
        bool operator==(const OtherDraft&) const = default;
    };
    // The partial reply of a paused run, kept outside its conversation.
    struct PausedSnapshot {
        QUuid chat;
        QJsonObject message;  // the Message record
    };

    explicit ConversationSession(QObject* workspace = nullptr) : workspace(workspace) {}
    ConversationSession(const ConversationSession&) = delete;
    ConversationSession& operator=(const ConversationSession&) = delete;

    QPointer<QObject> workspace;  // the owning Workspace
    std::optional<QUuid> currentRun;
    std::optional<ChatOperation> operation;
    StreamFrame frame;  // last published
    std::optional<Approval> approval;
    QHash<QString, FileBaseline> fileBaselines;
    std::optional<LiveVisualMonitor> liveVisualMonitor;
    std::optional<QUuid> dismissedMonitorRun;
    std::optional<CancellationToken> pendingChromeFrame;
    std::optional<QUuid> latestVisualOperation;
    std::optional<Timestamp> nextTraceSave;  // none: the distant past
    std::optional<StreamFrame> stagedFrame;
    std::optional<Clock::TimerId> frameTask;     // the pending 32 ms publisher
    std::optional<Clock::TimerId> monitorGrace;  // hides a finished run's monitor
    std::optional<StreamingArtifactFence> directArtifactFence;
    std::optional<QString> previewCallID;
    QList<OtherDraft> otherDrafts;
    int modelRounds = 0;
    std::optional<QJsonObject> takingTask;  // the GPTProfile answering this turn
    bool modelReplyUsesTools = true;
    bool requiresApproval = false;
    std::optional<CancellationToken> active;  // the run task, by its token
    std::optional<QUuid> continuingID;
    std::optional<Timestamp> pausedAt;
    // Every task waiting at the pause gate; resuming wakes them all.
    QList<OneShotWait<bool>> pauseWaiters;
    std::optional<PausedSnapshot> pausedSnapshot;
    std::optional<QString> respondingModel;
    std::optional<CancellationToken> modelRequest;
    QList<QJsonObject> pendingSteers;  // Message records
    int steeringRevision = 0;
    int acceptedSteeringRevision = 0;
    bool acceptsSteering = false;
    std::optional<OneShotWait<bool>> reply;
    // The interrupted file draft being continued with continue_file_draft.
    std::optional<InterruptedFileDraft> resumingDraft;

    // The id of the role answering this turn, none without one.
    std::optional<QUuid> speakerID() const;

    // The baseline of path for this run: the stored one, else one made from
    // the earlier content and stored (the first write of the run wins).
    const FileBaseline& baseline(const QString& path, const std::optional<QString>& previous);

    // A steering message for the running turn: counted, kept until the next
    // round, and the model request in flight is cancelled.
    void deliverSteer(const QJsonObject& message);
    // What the next round takes in; the counters agree afterwards.
    QList<QJsonObject> takeSteers();
    bool isRedirected() const { return acceptedSteeringRevision != steeringRevision; }

    // Folds a continue_file_draft result into the draft being resumed.
    void resumeDraft(std::optional<InterruptedFileDraft> draft) { resumingDraft = std::move(draft); }
};
