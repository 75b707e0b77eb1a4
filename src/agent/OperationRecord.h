#pragma once

#include "base/RunContext.h"
#include "trace/ChatOperation.h"

#include <QJsonObject>
#include <QString>
#include <optional>

class Workspace;

// The operation record of one step the loop runs itself: begun as the run's
// current operation, closed into the run's stored operations.
namespace operationrecord {

void begin(Workspace& workspace, const RunContext& context, const QString& tool, const QJsonObject& arguments);
// Closes the current operation with state (kept when the step set one) and saves.
void finish(Workspace& workspace, const RunContext& context, std::optional<ChatOperation::State> state);

}  // namespace operationrecord
