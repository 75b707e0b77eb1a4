/*
 * Builds a window's agent runtime, turn lifecycle and recoveries, each on top of the one before
 * it.
 */
#include "ui/chat/ChatTurns.h"

#include "agent/AgentRuntime.h"
#include "turns/AgentTurnRequest.h"
#include "turns/ChatSkinTurns.h"
#include "turns/TurnLifecycle.h"
#include "turns/continuation/TurnRecoveries.h"
#include "ui/window/DesktopView.h"

ChatTurns& ChatTurns::of(DesktopView& view)
{
    // The search goes by the object name the constructor sets; if the two strings differed, each
    // call would make another instance.
    if (auto* existing = view.findChild<ChatTurns*>(QStringLiteral("ChatTurns"), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new ChatTurns(view);
}

ChatTurns::ChatTurns(DesktopView& view) : QObject(&view)
{
    setObjectName(QStringLiteral("ChatTurns"));
    m_runtime = std::make_unique<AgentRuntime>(view.workspace());
    m_turns = std::make_unique<TurnLifecycle>(view.workspace(), agentTurnOf(m_runtime->runner()));
    chatskinturns::install(*m_turns);
    // Made last, since it holds on to the finished lifecycle.
    m_recoveries = std::make_unique<TurnRecoveries>(*m_turns);
}

ChatTurns::~ChatTurns()
{
    // The recoveries and the lifecycle go before the runtime their runs use.
    m_recoveries.reset();
    m_turns.reset();
}
