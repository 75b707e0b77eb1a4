#pragma once

#include "store/History.h"

#include <functional>

// Load-time repairs and role upkeep that belong to other subsystems
// (projects, roles and portraits). Each is optional: an empty one is skipped,
// so the store runs without them until those subsystems are wired in.
struct HistoryRepairs {
    // Builds "projects" from the older "projectFolders" when "projects" is absent.
    std::function<void(History&)> migrateLegacyProjects;
    // Adds missing per-member receipts of the last roll call; true when it changed anything.
    std::function<bool(History&)> recoverLastRollCall;
    // All roles in display order (GPTProfile objects).
    std::function<QList<QJsonObject>()> roles;
    // Gives each listed profile without an entry a portrait; true when it changed anything.
    std::function<bool(History&, const QList<QJsonObject>& profiles)> assignPortraits;
    // Whether a save must assign portraits to the roles first.
    std::function<bool(const History&, const QList<QJsonObject>& roles)> portraitsNeedAssigning;
};
