#pragma once

#include "base/RunContext.h"

#include <QString>
#include <optional>

class Workspace;

// The status line and steps of a run as the run loop, its tools and the turn
// lifecycle report them.
namespace runprogress {

// Sets the status of the context's current Run record and appends step, which
// also shows as the run's live activity; saves. Nothing without such a record.
void update(Workspace& workspace, const RunContext& context, const QString& status,
            const std::optional<QString>& step);

}  // namespace runprogress
