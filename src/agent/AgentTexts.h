#pragma once

#include <QString>

// The fixed texts the run loop sends to models and the errors that end a turn.
namespace agenttext {

// Live facts: search first, cite what was found.
extern const QString liveLookup;
// Working rules for code, pages and multi-step tasks.
extern const QString execution;
extern const QString askAccess;
extern const QString scopedAccess;
extern const QString fullAccess;
// Tool and conduct rules; opens with the full stop that ends the working-folder sentence.
extern const QString toolConduct;
extern const QString sourceFolders;
extern const QString chromeConfigured;
extern const QString chromePanel;
// Task rules that close the agent system message.
extern const QString fuzzyRequests;
extern const QString artifactSizing;
extern const QString artifactTools;
extern const QString artifactFence;
extern const QString weather;
extern const QString roundLimit;
extern const QString accessRequestDescription;
extern const QString blankReply;
extern const QString blankNudgeAfterTools;
extern const QString blankNudge;
extern const QString fileToolsNudge;
// A reply that says it has no file tools.
extern const QString fileToolsClaim;
extern const QString toolsOffNoSave;
extern const QString fenceNudge;
extern const QString noCompleteFence;
extern const QString noDisplayableAnswer;
extern const QString tooManyCalls;
extern const QString checkpointHead;
extern const QString checkpointTail;
// Steering text that asks for desktop work.
extern const QString desktopWords;

}  // namespace agenttext
