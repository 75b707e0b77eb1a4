#pragma once

#include "agent/AgentServices.h"
#include "agent/AgentTurnState.h"
#include "agent/ModelRunRequest.h"
#include "base/RunContext.h"
#include "base/Timestamp.h"
#include "store/Message.h"
#include "trace/TurnComplexity.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

class ToolCallPhase;
class ToolDispatcher;
class Workspace;

// Where a turn goes after a step: another round, or the end with the reply stored.
enum class AgentTurnNext { round, delivered };

// What every part of one agent turn works with: the run's services, the
// request and its context, the state carried from round to round, and the
// queries set-up, steering and the rounds share. Main thread only.
struct AgentTurnScope {
    AgentTurnScope(Workspace& workspace, ToolDispatcher& dispatcher, ToolCallPhase& phase,
                   const AgentServices& services, QHash<QUuid, Timestamp>& recentFailures, ModelRunRequest request,
                   RunContext context);
    AgentTurnScope(const AgentTurnScope&) = delete;
    AgentTurnScope& operator=(const AgentTurnScope&) = delete;

    std::optional<QUuid> currentRun() const;
    bool steersPending() const;

    // The kind of turn a user message asks for.
    TurnComplexity::Weight classify(const Message* message) const;
    bool isArtifact(const Message* message) const;
    bool isLookup(const Message* message, const QList<Message>& following) const;
    bool isConversation(const Message* message) const;
    // All four at the turn's set-up, as the calls above give them one after
    // another (isConversation on the weight found); a long message's rules run
    // on the pool (a megabyte takes them most of a second). earlier: the
    // messages before it, oldest first.
    struct Weighing {
        bool isArtifact = false;
        TurnComplexity::Weight weight = TurnComplexity::standard;
        bool isLookup = false;
        bool isConversation = false;
    };
    QCoro::Task<Weighing> weigh(const Message* message, const QList<Message>& earlier) const;
    static constexpr qsizetype longRuleText = 64 * 1024;
    bool quickInspection() const;
    bool includeDesktop();
    bool mcpWanted() const;

    // The model entry of a stored message.
    QJsonObject entry(const Message& message) const;
    // Whether a stored message goes to the model at all: the app's own
    // notices (Message::localNotice) stay in the transcript only.
    static bool sentToModel(const Message& message) { return !message.localNotice.value_or(false); }
    QJsonValue content(const Message& message) const;
    std::optional<QJsonObject> earlierContext(bool includeRequests) const;
    void systemMessage(const QString& text);
    void appendSystem(const QString& text);

    // The project instructions for a user text, loaded through the approval card.
    QCoro::Task<std::optional<QString>> loadInstructions(QString userText, bool includeRules);

    Workspace& workspace;
    ToolDispatcher& dispatcher;
    ToolCallPhase& phase;
    const AgentServices& services;
    QHash<QUuid, Timestamp>& recentFailures;
    ModelRunRequest request;
    RunContext context;
    AgentTurnState state;
    QList<Message> setUpWindow;  // the last 20 messages the turn started with
};
