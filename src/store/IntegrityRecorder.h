#pragma once

#include "base/RunContext.h"
#include "integrity/ExecutionIntegrityReceipt.h"
#include "provider/TurnCallbacks.h"

#include <QUuid>

class Workspace;

// Binds the replies of a run's model calls to the run's receipt.
namespace integrityrecorder {

// The audit callback for a model call made with context: each reply's receipt
// joins the context's run. Empty when the context records nowhere.
decltype(TurnCallbacks::audit) audit(const RunContext& context);

// Joins receipt to the run with runID in the in-memory history: it becomes the
// run's receipt when the run has none, else its requests are appended. Does
// nothing when the history holds no such run.
void record(Workspace& workspace, const QUuid& runID, const ExecutionIntegrityReceipt& receipt);

}  // namespace integrityrecorder
