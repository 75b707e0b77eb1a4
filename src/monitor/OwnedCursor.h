#pragma once

#include "base/RunContext.h"

#include <QUuid>
#include <functional>
#include <optional>

class Workspace;

namespace ownedcursor {

// Hides the agent's pointer when the run of context's session is the one
// that drove the interface last; a stopped run never removes another run's
// pointer. Whether it hid. Main thread only.
bool hide(Workspace& workspace, const RunContext& context, const std::optional<QUuid>& lastOwner,
          const std::function<void()>& hideOverlay);

}  // namespace ownedcursor
