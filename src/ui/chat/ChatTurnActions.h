#pragma once

#include "ui/composer/ChatActions.h"

#include "turns/TurnLifecycle.h"
#include "turns/continuation/ReplyContinuation.h"
#include "turns/versions/MessageVersions.h"

#include <QPointer>

// The chat's turn operations over the turn lifecycle and, when given, the
// message versions and the reply continuation.
namespace chatturns {

struct Services {
    QPointer<TurnLifecycle> turns;
    QPointer<MessageVersions> versions;
    QPointer<ReplyContinuation> continuation;
};

void fill(ChatActions& actions, const Services& services);

}  // namespace chatturns
