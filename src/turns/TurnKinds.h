#pragma once

#include "base/Access.h"
#include "base/RunContext.h"
#include "provider/ModelChoice.h"
#include "store/QueuedTurn.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The work a run session runs: one awaited task in the run's context.
using SessionWork = std::function<QCoro::Task<>(RunContext)>;

// What a started model turn knows of itself, computed once when it starts.
struct TurnInputs {
    QueuedTurn turn;
    ModelChoice choice;
    QList<Message> messages;  // the conversation with the new user message last
    QList<Message> previous;  // at most four messages before the new one
    QString request;          // the message text without its attachment list
    Access mode = Access::ask;
    std::optional<QList<GPTProfile>> addressedRoles;  // their current versions
    std::optional<QList<GPTProfile>> groupMembers;    // present in a group chat; their current versions
    bool plainMessage = false;  // no images, and sent as typed
};

// A kind of turn that parts outside the lifecycle answer without the agent
// turn (terminal commands, local actions, the Chrome diagnosis, plugin
// connections, dual drafts, identity and roll-call answers). Start asks the
// registered kinds in order; each hook may be empty.
struct SpecialTurn {
    QString name;
    // Assistant messages that answer the turn at once, without a run; empty: not answered here.
    std::function<QList<Message>(const QueuedTurn&, const std::optional<ModelChoice>&)> answer;
    // A work of its own session (never steerable); empty: not this kind.
    std::function<SessionWork(const QueuedTurn&, const std::optional<ModelChoice>&)> work;
};

// A kind of model-driven turn work tried before the ordinary agent turn
// (skin edits and designs, group and batch requests, role creation, group
// turns), in the order of their ranks.
struct TurnWorkKind {
    // The fixed order of the kinds, whichever registers first.
    enum class Rank { skinEdit, skinDesign, groupRequest, batchCommand, roleCreation, groupTurn };
    QString name;
    Rank rank = Rank::groupTurn;
    // Whether the kind may take the turn; a turn some kind may take never steers.
    std::function<bool(const TurnInputs&)> applies;
    // Carries the kind out; true when it took the message, false hands it on.
    std::function<QCoro::Task<bool>(RunContext, TurnInputs, QString key)> run;
};
