#pragma once

#include "provider/ModelChoice.h"

#include <QString>
#include <optional>

// The texts of the composer's model trigger. effective is the model the next
// turn uses; rolePreference says whether the chat's role prefers one.
namespace modeltrigger {
QString label(const std::optional<ModelChoice>& effective, bool rolePreference);
QString tooltip(const std::optional<ModelChoice>& chosen, bool rolePreference);
}  // namespace modeltrigger
