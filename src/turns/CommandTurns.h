#pragma once

class TurnLifecycle;

// The local answers on a lifecycle: the classifier's local-action and
// identity stages, and the answers start gives without a model (clock and
// model status, identity, roll-call receipts), then the local command work.
namespace commandturns {

void install(TurnLifecycle& turns);

}  // namespace commandturns
