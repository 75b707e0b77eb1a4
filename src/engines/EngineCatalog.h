#pragma once

#include "engines/EngineLocations.h"

#include <QStringList>

namespace enginecatalog {

// The engine's own model ids, in the order offered.
QStringList builtIn(OfficialCLIEngine engine);
// The models offered for an engine, never empty: codex's follow the model cache
// its program keeps under the home folder, the others are the built-in list.
QStringList catalog(OfficialCLIEngine engine, const EngineLocations& locations);
// The model ids of a codex model cache, or an empty list when it is unusable.
QStringList codexCacheModels(const QByteArray& data);

}  // namespace enginecatalog
