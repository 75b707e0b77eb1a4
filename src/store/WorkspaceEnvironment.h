#pragma once

#include "store/HistoryRepairs.h"
#include "store/StoredModelChoice.h"

#include <QString>
#include <functional>
#include <optional>

class Clock;
class HistoryDiskWriter;
class Keychain;
class UserDefaults;
class Workspace;

// What a Workspace is built from. standard() gives the app's own; tests point
// the folders at a temporary home and pass in-memory defaults.
struct WorkspaceEnvironment {
    QString appFolder;        // the app's folder "Halvex" in the data home
    QString documentsFolder;  // the user's documents folder
    // A history file of its own makes a test store (no side-panel poll, no job clock).
    std::optional<QString> historyOverride;
    std::optional<QString> smokeProjectsDirectory;
    UserDefaults* defaults = nullptr;      // the standard user defaults
    UserDefaults* skinDefaults = nullptr;  // where skin settings live
    Keychain* keychain = nullptr;          // the Secret Service when null
    Clock* clock = nullptr;                // Clock::current() when null
    HistoryDiskWriter* writer = nullptr;   // HistoryDiskWriter::shared() when null
    HistoryRepairs repairs;
    // Turns the stored model choice into the live one (the provider side wires
    // this, repairing a vanished choice); nothing is chosen while it is empty.
    std::function<void(Workspace&, const StoredModelChoice&)> restoreModelChoice;

    static WorkspaceEnvironment standard();
};
