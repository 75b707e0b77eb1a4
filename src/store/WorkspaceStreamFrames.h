#pragma once

#include "store/History.h"
#include "trace/ConversationSession.h"
#include "trace/StreamFrame.h"

#include <QString>
#include <optional>

class Clock;
class Workspace;
class WorkspaceSessions;

// The stream frames of the Workspace's sessions: a run's frame staged and
// published within 32 ms, the published frame of the shown session, the
// direct setters, the streamed tool-call drafts and the live trace folded into
// saves. Owned by WorkspaceSessions. Main thread only.
class WorkspaceStreamFrames {
public:
    WorkspaceStreamFrames(WorkspaceSessions& sessions, Workspace& workspace, Clock& clock);

    // The published frame: the shown session's.
    const StreamFrame& published() const { return m_published; }
    // Publishes the shown session's frame when it differs from the published one.
    void publish(const StreamFrame& shown);

    // Sets the session's frame; the shown session's is published at once.
    void write(ConversationSession& session, const StreamFrame& frame);
    // Keeps frame staged and publishes it within 32 ms, or at once for the
    // first reasoning, note or answer token and for a changed or withdrawn preview.
    void stage(ConversationSession& session, const StreamFrame& frame, bool withdrawPreview);
    // Applies the staged frame; with checkpoint the live trace may be saved first.
    void flush(ConversationSession& session, bool checkpoint);

    // Direct setters: the staged frame is applied first.
    void setLiveReasoning(ConversationSession& session, const QString& text);
    void setLiveNote(ConversationSession& session, const QString& text);
    void setStreamingText(ConversationSession& session, const QString& text);
    void setLastTextTokenAt(ConversationSession& session, std::optional<Timestamp> at);
    void setActivity(ConversationSession& session, const QString& activity);
    // Drops the streamed drafts, the tool progress and the prepared preview.
    void clearDrafts(ConversationSession& session);

    // The history with every live session's pending trace and every paused
    // partial reply folded in; frame stands for current's.
    History historySnapshot(History base, const ConversationSession& current, const StreamFrame* frame) const;
    // Folds a session's frame into run (the live trace, or an interrupted run's kept trace).
    void appendPendingTrace(Run& run, const ConversationSession& session, const StreamFrame& frame,
                            bool interrupted) const;

private:
    void saveLiveTraceIfNeeded(ConversationSession& session, const StreamFrame& frame);

    WorkspaceSessions& m_sessions;
    Workspace& m_workspace;
    Clock& m_clock;
    StreamFrame m_published;
};
