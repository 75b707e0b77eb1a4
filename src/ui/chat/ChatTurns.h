#pragma once

#include <QObject>
#include <memory>

class AgentRuntime;
class DesktopView;
class TurnLifecycle;
class TurnRecoveries;

// The turn road of a window whose app installed none: the agent runtime over
// the window's workspace, the turn lifecycle and its recoveries. It lives as
// long as the window, so a run outlives a switch of the work area.
class ChatTurns : public QObject {
    Q_OBJECT

public:
    // The window's instance, made on first use.
    static ChatTurns& of(DesktopView& view);
    ~ChatTurns() override;

    AgentRuntime& runtime() const { return *m_runtime; }
    TurnLifecycle& turns() const { return *m_turns; }
    TurnRecoveries& recoveries() const { return *m_recoveries; }

private:
    explicit ChatTurns(DesktopView& view);

    std::unique_ptr<AgentRuntime> m_runtime;
    std::unique_ptr<TurnLifecycle> m_turns;
    std::unique_ptr<TurnRecoveries> m_recoveries;
};
