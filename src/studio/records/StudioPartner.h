#pragma once

#include "provider/ModelChoice.h"
#include "studio/records/StudioCollaboration.h"

#include <QList>
#include <optional>

// The default studio mode and the choice of a turn's partner model.
namespace studiopartner {

// smartHarmony once the enabled models of the connections, in order, hold two
// different (connection, model) pairs; single otherwise.
StudioCollaborationMode defaultMode(const QList<APIConnection>& connections);

// The model that works beside the creator under this setting, from choices in
// their order; none in single mode and for a hand-picked partner not in the list.
std::optional<ModelChoice> partner(const StudioCollaboration& setting, const ModelChoice& creator,
                                   const QList<ModelChoice>& choices);

}  // namespace studiopartner
