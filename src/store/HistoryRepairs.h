#pragma once

#include "roles/records/PortraitAssignment.h"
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
    // All roles of the history in display order.
    std::function<QList<GPTProfile>(const History&)> roles;
    // Gives each listed profile without an entry a portrait; true when it changed anything.
    std::function<bool(History&, const QList<GPTProfile>& profiles)> assignPortraits;
    // Whether a save must assign portraits to the roles first.
    std::function<bool(const History&, const QList<GPTProfile>& roles)> portraitsNeedAssigning;

    // Sets roles, assignPortraits and portraitsNeedAssigning to the app's role
    // rules; pick chooses among equally used guest portraits.
    void addRoleUpkeep(portraitassignment::Pick pick = portraitassignment::systemPick());
};
