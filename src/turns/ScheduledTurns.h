#pragma once

#include <QObject>

class TurnLifecycle;
struct ScheduledJob;

// Starts due scheduled jobs: each becomes a new conversation at the top of
// the list (the selection stays), run as one agent turn on the job's prompt
// with the settings of the moment it fired. Installs itself on the
// lifecycle's Workspace as the clock's readiness test and start, so it must
// exist before the Workspace loads. Main thread only.
class ScheduledTurns : public QObject {
    Q_OBJECT

public:
    explicit ScheduledTurns(TurnLifecycle& turns, QObject* parent = nullptr);
    ~ScheduledTurns() override;

    // No run task in the shown session, and a model chosen.
    bool isReady() const;
    // Does nothing when not ready; otherwise creates the conversation and starts its run.
    void runScheduled(const ScheduledJob& job);

private:
    TurnLifecycle& m_turns;
};
