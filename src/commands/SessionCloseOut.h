#pragma once

#include "base/RunContext.h"

#include <QCoroTask>
#include <QUuid>
#include <functional>

class Workspace;

// The end of every run task, whichever way it ended: takes the run's live
// state down, gives the window back to the shown conversation, pauses the
// conversation's queue when the run did not complete, saves and starts the
// next queued turn. Runs once per run; never throws.
namespace sessioncloseout {

struct Steps {
    std::function<void(const RunContext&)> hideOwnedCursor;  // none: no cursor overlay
    std::function<void(const RunContext&, const QUuid& runID)> preserveInterruptedTrace;
    std::function<void(const QUuid& conversation)> pauseQueue;
    // Called while this run's session is the last live one; none: no in-app browser.
    std::function<void()> endBrowserTaskPanel;
    // After the save, with no run bound.
    std::function<QCoro::Task<>()> startNextQueued;
};

// The live state is down when the synchronous part returns; the awaited rest
// saves and starts the next queued turn.
QCoro::Task<> run(Workspace& workspace, RunContext context, bool completed, Steps steps);

}  // namespace sessioncloseout
