#pragma once

#include "agent/calls/FileAccessRecovery.h"
#include "agent/calls/RepeatReadGuard.h"
#include "agent/calls/UILoopGuard.h"
#include "trace/ExecutionReceipts.h"

// The tool-call half's own state of one turn: the receipts, the file-access
// keys, the two guards and the marks of the last reply's calls. The flags it
// shares with the round loop (grants, the draft, the once-only flags) live in
// the turn record beside it. Never stored; a steering pass starts it afresh.
struct ToolPhaseState {
    ExecutionReceipts receipts;
    FileAccessRecovery fileAccess;
    RepeatReadGuard repeatReads;
    UILoopGuard loopGuard;
    bool autoResumeBlocked = false;  // the one automatic draft resumption ran and no save completed its file

    // Marks of the last reply's calls, read for the next request's reasoning effort.
    bool toolFailureSeen = false;         // a call failed or was refused
    bool filesWritten = false;            // write_text_file, edit_text_file or save_text returned
    bool checkPassedAfterChange = false;  // the last command, build or test since a change exited 0
};
