#pragma once

#include "agent/calls/ToolPhaseState.h"
#include "store/Message.h"
#include "studio/records/StudioCollaboration.h"
#include "studio/records/StudioHarmonyCycle.h"
#include "tools/ToolCall.h"
#include "trace/InterruptedFileDraft.h"
#include "trace/TurnComplexity.h"

#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

// The prompts of a turn, built once at its start.
struct TurnPrompts {
    QString direct;
    QString artifactTools;
    QString artifactFence;
    QString lookup;
};

// The state one agent turn carries from round to round. The first block
// lasts the whole turn; the second goes back to its start values with every
// steering pass (resetForSteering).
struct AgentTurnState {
    // --- kept for the whole turn ---
    QJsonArray modelMessages;  // element 0 is the system message, rewritten every round
    TurnPrompts prompts;
    std::optional<QString> systemPromptCache;  // the base prompt, built on first use
    int historyStart = 0;   // where the earlier-context part of the list sits
    bool earlierNoteShown = false;
    QList<Message> window;  // the recent messages the classification looks back on
    TurnComplexity::Weight weight = TurnComplexity::standard;
    bool isArtifact = false;
    bool isLookup = false;
    bool isConversation = false;
    bool focused = false;
    bool useRecent = false;
    std::optional<bool> includeDesktop;  // computed on first use; steering may only set it
    ToolTurn toolTurn;                   // working folder, roots, grants, screenshot slot
    QSet<QUrl> admittedURLs;
    std::optional<InterruptedFileDraft> resumeDraft;
    bool turnToolsGrant = false;
    bool turnBrowserGrant = false;
    bool repairToolsOnly = false;
    StudioCollaboration collaboration;  // the turn's studio mode and partner
    StudioHarmonyCycle harmony;         // the turn's review and its one repair round
    QString turnReasoning;
    bool chromeAttached = false;
    bool instructionsLoaded = false;  // project instructions were loaded at set-up

    // --- back to start values with every steering pass ---
    int round = 0;  // model requests since the start or the last steering pass
    bool toolsWithheld = false;
    bool longToolBudget = false;
    bool usedUIActions = false;
    std::optional<int> settledWeight;
    bool lightFollowUp = false;
    bool blankReplyRetry = false;
    bool blankReplyNudged = false;
    bool fileToolsNudged = false;
    bool fenceNudged = false;
    bool fenceExcluded = false;  // a request of this stretch was a fence round
    bool allowArtifactRename = false;
    bool accessGrantUnused = false;
    bool completionNudgeSent = false;
    std::optional<QString> environmentSnapshot;
    ToolPhaseState tools;  // the tool-call half's own state

    // Whether a studio repair cycle runs.
    bool repairing() const { return harmony.repairing(); }
    // Counts one request of the repair cycle; true from the seventh on.
    bool nextRepairRound() { return harmony.nextRound(); }
    // Steering ends a running repair cycle.
    void redirect() { harmony.redirect(); }

    // The per-stretch values back to their start values; grants, the repair
    // flag, the turn's reasoning, the admitted addresses and the base prompt stay.
    void resetForSteering();
};
