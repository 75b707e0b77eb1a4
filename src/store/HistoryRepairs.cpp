/*
 * Fills the three role hooks by forwarding to rolelist and portraitassignment; pick is moved into
 * assignPortraits, the only hook that uses it, and lives as long as that hook.
 */
#include "store/HistoryRepairs.h"

#include "roles/records/RoleList.h"

void HistoryRepairs::addRoleUpkeep(portraitassignment::Pick pick)
{
    roles = [](const History& history) { return rolelist::roles(history.gptProfiles, history.hiddenStarterRoleIDs); };
    assignPortraits = [pick = std::move(pick)](History& history, const QList<GPTProfile>& profiles) {
        return portraitassignment::assign(history.rolePortraits, profiles, pick);
    };
    portraitsNeedAssigning = [](const History& history, const QList<GPTProfile>& listed) {
        return portraitassignment::needed(history.rolePortraits, listed);
    };
}
