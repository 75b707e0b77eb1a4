#pragma once

class TurnLifecycle;

// The chat-made skins and roles on a lifecycle: the classifier's skin-edit,
// skin-design and role-creation stages and the skin-design and role-creation
// turn work kinds at their ranks.
namespace chatskinturns {

void install(TurnLifecycle& turns);

}  // namespace chatskinturns
