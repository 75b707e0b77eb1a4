#pragma once

#include "trace/ExecutionReceipts.h"
#include "trace/InterruptedFileDraft.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The tool-call half's state for one turn: what the guards have seen, which
// file-access approvals were asked, the draft being continued and the receipts
// of side-effecting steps. Lives inside the turn record; never stored.
struct ToolPhaseState {
    // Repeat-read guard: exact read keys and how many times each repeated.
    QHash<QString, int> readRepeats;
    QSet<QString> readKeys;
    bool repeatReadNudged = false;

    // Interface-loop guard: consecutive interface-tool rounds without progress.
    int interfaceRounds = 0;
    bool interfaceReminderSent = false;

    // File-access recovery: call keys that already raised an approval card.
    QSet<QString> fileAccessAsked;

    // Tools granted in this turn by request_tool_access.
    QStringList grantedTools;

    // The file draft being continued with continue_file_draft, if any.
    std::optional<InterruptedFileDraft> draft;
    bool draftResumed = false;

    // Receipts of this turn's side-effecting steps.
    ExecutionReceipts receipts;
    bool verificationRepairSent = false;

    // Tool calls handled in this turn (the budget counts them).
    int toolCallCount = 0;
};
