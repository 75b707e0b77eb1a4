#pragma once

class TurnLifecycle;

// The roles' share of the turn road: the recognisers of @-mentions, typed
// group requests, batch commands and roll calls; the composer's invitation;
// and the turn works of group requests, batch commands and group turns.
namespace groupturns {

void install(TurnLifecycle& turns);

}  // namespace groupturns
