#pragma once

#include "engines/EngineInstaller.h"
#include "engines/EngineLocations.h"

#include <QCoroTask>
#include <QMap>
#include <optional>

// The lookups that walk the engine search folders, on a pool of their own so
// the main thread never waits on the file system for them.
namespace enginelookups {

// locations.binary(engine).
QCoro::Task<std::optional<QString>> binary(EngineLocations locations, OfficialCLIEngine engine);
// engineinstall::command for every engine.
QCoro::Task<QMap<OfficialCLIEngine, QString>> commands(EngineLocations locations, engineinstall::Sources sources);

}  // namespace enginelookups
