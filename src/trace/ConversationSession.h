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
#include <utility>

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

    // Messages the user sends into the running turn, and the counters that
    // tell a turn it was redirected: revision counts deliveries, accepted is
    // the revision the turn has taken in.
    struct Steering {
        QList<QJsonObject> pending;  // Message records
        int revision = 0;
        int accepted = 0;
        bool accepts = false;

        // A new run starts with nothing pending.
        void begin(bool steerable)
        {
            *this = {};
            accepts = steerable;
        }
        void deliver(const QJsonObject& message)
        {
            ++revision;
            pending.append(message);
        }
        // What the next round takes in; the counters agree afterwards.
        QList<QJsonObject> take()
        {
            QList<QJsonObject> taken = std::exchange(pending, {});
            catchUp();
            return taken;
        }
        // The turn starts over with everything delivered so far.
        void catchUp() { accepted = revision; }
        // A run that is winding down takes no more messages.
        void stopAccepting() { accepts = false; }
        bool isRedirected() const { return accepted != revision; }
    };

    // The pause of a streaming reply: when it began, the tasks held at the
    // gate and the partial reply kept for saves.
    struct PauseGate {
        std::optional<Timestamp> at;
        QList<OneShotWait<bool>> waiters;
        std::optional<PausedSnapshot> snapshot;

        bool isPaused() const { return at.has_value(); }
        // Lifts the pause; every waiter is woken, none may stay suspended.
        void lift()
        {
            QList<OneShotWait<bool>> held = std::exchange(waiters, {});
            *this = {};
            for (OneShotWait<bool>& waiter : held)
                waiter.complete(true);
        }
    };

    // The frame waiting for its 32 ms publish, the publisher's timer, when a
    // staged frame was last published and the next time the live trace is
    // due to be saved.
    struct FrameStaging {
        std::optional<StreamFrame> staged;
        std::optional<Clock::TimerId> task;
        std::optional<qint64> publishedAtMs;  // monotonic
        std::optional<Timestamp> nextTraceSave;  // none: the distant past
    };

    // The streamed tool-call drafts of the reply: the code fence written as
    // a file, the call whose preview is shown and the displaced ones.
    struct PreviewDrafts {
        std::optional<StreamingArtifactFence> directArtifactFence;
        std::optional<QString> previewCallID;
        QList<OtherDraft> others;
    };

    // The model request in flight and the model answering it.
    struct ModelRequest {
        std::optional<CancellationToken> token;
        std::optional<QString> respondingModel;

        bool isInFlight() const { return token.has_value(); }
        void cancel()
        {
            if (token)
                token->cancel();
        }
    };

    // The live visual monitor of the conversation and what feeds it.
    struct Monitor {
        std::optional<LiveVisualMonitor> live;
        std::optional<QUuid> dismissedRun;
        std::optional<CancellationToken> pendingChromeFrame;
        std::optional<QUuid> latestVisualOperation;
        std::optional<Clock::TimerId> grace;  // hides a finished run's monitor
    };

    explicit ConversationSession(QObject* workspace = nullptr) : workspace(workspace) {}
    ConversationSession(const ConversationSession&) = delete;
    ConversationSession& operator=(const ConversationSession&) = delete;

    QPointer<QObject> workspace;  // the owning Workspace
    std::optional<QUuid> currentRun;
    std::optional<ChatOperation> operation;
    QList<ChatOperation> followingSteps;  // go into the run right after operation
    StreamFrame frame;  // last published
    std::optional<Approval> approval;
    std::optional<OneShotWait<bool>> reply;  // the answer to approval
    QHash<QString, FileBaseline> fileBaselines;
    Monitor monitor;
    FrameStaging staging;
    PreviewDrafts drafts;
    int modelRounds = 0;
    std::optional<QJsonObject> takingTask;  // the GPTProfile answering this turn
    bool modelReplyUsesTools = true;
    bool requiresApproval = false;
    std::optional<CancellationToken> active;  // the run task, by its token
    std::optional<QUuid> continuingID;
    PauseGate pauseGate;
    ModelRequest modelRequest;
    Steering steering;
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

    // Folds a continue_file_draft result into the draft being resumed.
    void resumeDraft(std::optional<InterruptedFileDraft> draft) { resumingDraft = std::move(draft); }
};
