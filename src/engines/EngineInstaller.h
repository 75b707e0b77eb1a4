#pragma once

#include "base/CancellationToken.h"
#include "engines/EngineLocations.h"

#include <QCoroTask>
#include <QMap>
#include <QUrl>
#include <optional>

class UserDefaults;

namespace engineinstall {

// Where installers come from: the vendors' script addresses and the npm registry
// (the proxy target of npm runs).
struct Sources {
    QMap<OfficialCLIEngine, QUrl> scripts;
    QUrl npmRegistry;

    // The settings that replace a published address: the key prefix followed by
    // the engine's raw name, and the registry's key. Values are HTTPS addresses.
    static inline const QString scriptKeyPrefix = QStringLiteral("Tamsel.engines.installScript.");
    static inline const QString npmRegistryKey = QStringLiteral("Tamsel.engines.npmRegistry");

    // The vendors' published addresses.
    static Sources standard();
    // The published addresses with the ones set in the settings in their place;
    // a value that is not an HTTPS address with a host is left out.
    static Sources configured(const UserDefaults& defaults);
};

// The engine's npm package, if it has one.
std::optional<QString> package(OfficialCLIEngine engine);
// The folder npm installs engines into: the user's own ~/.local, never the
// system's global prefix (its bin folder is among the engine locations).
QString npmPrefix(const EngineLocations& locations);
// The install as one shell command line, as installClaimed() will run it, for the
// confirmation, showing and copying.
QString command(const EngineLocations& locations, OfficialCLIEngine engine, const Sources& sources = Sources::standard());

// Whether an install of the engine is running in this process.
bool isInstalling(OfficialCLIEngine engine);
// Marks an install of the engine as running; false when one already is.
bool claim(OfficialCLIEngine engine);
void release(OfficialCLIEngine engine);
// Installs the engine's program as the user, through npm or the vendor's script,
// in a private folder removed on every way out, for a caller that holds the
// claim. Throws WorkspaceError with the installer's outcome, the runner's
// errors, or FileError for the folder.
QCoro::Task<> installClaimed(EngineLocations locations, OfficialCLIEngine engine, Sources sources, CancellationToken token);

}  // namespace engineinstall
