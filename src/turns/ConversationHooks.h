#pragma once

class BackgroundCommandManager;
class TurnLifecycle;

// What the conversation commands need of the running turns: ending a
// conversation's live run in its own context, pausing its queue, and
// starting the end of its background commands.
namespace conversationhooks {

void install(TurnLifecycle& turns, BackgroundCommandManager& background);

}  // namespace conversationhooks
