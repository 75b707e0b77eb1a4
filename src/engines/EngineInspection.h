#pragma once

#include "base/CancellationToken.h"
#include "engines/EngineLocations.h"
#include "provider/APIConnection.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

// The inspected state of one engine: a snapshot, never kept.
struct CLIInstallation {
    OfficialCLIEngine engine = OfficialCLIEngine::codex;
    // The program as found along the locations' folders.
    std::optional<QString> executable;
    // The version the program printed for --version.
    std::optional<QString> version;
    // Installed, answering its version, and logged in with the vendor.
    bool ready = false;
    // The models offered, in display order; a list whenever version is present.
    QStringList models;

    bool operator==(const CLIInstallation&) const = default;

    // The connection to store for a ready engine: existing (which must be this
    // engine's) with the new models appended, or a new one. Throws
    // WorkspaceError "请先完成本机引擎的官方登录。".
    APIConnection connection(const std::optional<APIConnection>& existing) const;
};

namespace engineinspection {

// The model ids of antigravity's "models" listing, in order, each once.
QStringList listedModels(const QString& text);
// Looks for the engine's program, its version and the vendor log-in. Never
// throws: a failed, silent, hung or cancelled probe is an unanswered one.
QCoro::Task<CLIInstallation> inspect(EngineLocations locations, OfficialCLIEngine engine, CancellationToken token);
// Inspects the eight engines at once; one record per engine in the fixed order.
QCoro::Task<QList<CLIInstallation>> discover(EngineLocations locations, CancellationToken token);

}  // namespace engineinspection
