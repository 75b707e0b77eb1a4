#pragma once

#include "base/RunContext.h"
#include "base/Timestamp.h"
#include "store/Message.h"
#include "trace/ConversationSession.h"

#include <QCoroTask>
#include <QUuid>
#include <optional>

class Clock;
class Workspace;
class WorkspaceSessions;

// What pausing a streaming reply did: paused, changed nothing, or the run
// cannot hold still safely and is stopped instead.
enum class PauseOutcome { paused, unchanged, stopInstead };

// The pause of the Workspace's streaming replies: pausing a session's run,
// the gate its tasks pass, and resuming. Owned by WorkspaceSessions. Main
// thread only.
class WorkspacePauseGate {
public:
    WorkspacePauseGate(WorkspaceSessions& sessions, Workspace& workspace, Clock& clock);

    // Holds the session's run still at its next pass of the gate and keeps
    // the partial reply for saves.
    PauseOutcome pause(ConversationSession& session);
    // Lifts the pause and wakes every task at the gate; safe when nothing is paused.
    void resume(ConversationSession& session);
    void setPausedAt(ConversationSession& session, std::optional<Timestamp> at);
    // Returns when the run's session is not paused; throws Cancelled once
    // the run is cancelled, paused or not.
    QCoro::Task<> waitForResume(RunContext context);
    bool isConversationPaused(const QUuid& conversation) const;
    // At the app's end: the answer each live run has streamed so far goes
    // into its conversation as a reply marked cut off, as a pause keeps it,
    // with the note that the app's end cut it (a paused reply gets the note;
    // continuing runs, and runs with no answer text yet, are left as they
    // are). True when a reply was added or noted; the caller saves.
    bool keepStreamedReplies();

    // The reply a pause keeps: the streamed answer, marked cut off.
    static Message partialReply(const ConversationSession& session, Timestamp now);

private:
    WorkspaceSessions& m_sessions;
    Workspace& m_workspace;
    Clock& m_clock;
};
