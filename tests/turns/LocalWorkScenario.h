#pragma once

#include "TurnScenario.h"

#include "commands/LocalAnswers.h"
#include "store/RunStatus.h"
#include "trace/ConversationSession.h"
#include "turns/CommandTurns.h"

namespace turntest {

// The lifecycle with the local answers and works installed over the
// runtime's approval host; services may add the MCP registry and Chrome.
class LocalWorkScenario : public TurnScenario {
public:
    commandturns::Services services;

    void SetUp() override
    {
        TurnScenario::SetUp();
        services.host = &runtime->host();
    }
    void install() { commandturns::install(*turns, services); }

    QueuedTurn turnFor(const QUuid& conversation, const QString& text) const
    {
        QueuedTurn turn;
        turn.conversation = conversation;
        turn.message = Message::make(true, text);
        turn.message.extras().requestText = text;
        turn.title = text;
        return turn;
    }
    ModelChoice choice() const { return ModelChoice{connection, QStringLiteral("test-model")}; }

    // Starts turn; true once it has a live run.
    bool startRun(const QueuedTurn& turn)
    {
        return async::runBlocking(turns->start(turn, choice())) && latestRun(turn.conversation) != nullptr;
    }
    // The pending card, after waiting for one; none when no card came.
    std::optional<Approval> awaitCard(const QUuid& conversation, int limitMs = 10000)
    {
        pumpUntil([&] { return approvalOf(conversation) || !isLive(conversation); }, limitMs);
        return approvalOf(conversation);
    }
    std::optional<Approval> approvalOf(const QUuid& conversation) const
    {
        const ConversationSession* session = workspace->sessions().router().find(conversation);
        return session ? session->approval : std::nullopt;
    }
    // Answers every card with allowed until the run ends; the cards seen.
    QList<Approval> answerAll(const QUuid& conversation, bool allowed = true, int limitMs = 30000)
    {
        QList<Approval> seen;
        pumpUntil(
            [&] {
                if (const std::optional<Approval> card = approvalOf(conversation)) {
                    seen.append(*card);
                    workspace->sessions().shownForUser().resolve(allowed, card->id);
                }
                return !isLive(conversation) && !turns->isBusy(conversation);
            },
            limitMs);
        return seen;
    }
    // The assistant messages of the conversation's latest run.
    QList<Message> replies(const QUuid& conversation) const
    {
        QList<Message> list;
        const ::Run* run = latestRun(conversation);
        for (const Message& message : chat(conversation).messages)
            if (!message.fromUser && run && message.runID == run->id)
                list.append(message);
        return list;
    }
};

}  // namespace turntest
