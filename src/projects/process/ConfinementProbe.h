#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>

namespace confinedcommand {

// Whether bubblewrap can make its namespaces here: asked once per program.
QCoro::Task<bool> available(CancellationToken cancellation = CancellationToken::none());

}  // namespace confinedcommand
