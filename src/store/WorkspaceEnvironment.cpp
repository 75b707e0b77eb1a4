/*
 * Assembles the environment the real app runs with: its own folders, the shared keychain and the
 * legacy project migration. General and skin settings share one defaults store here, and members
 * left unset keep their declared defaults.
 */
#include "platform/SecretServiceKeychain.h"
#include "store/WorkspaceEnvironment.h"

#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "store/LegacyProjectMigration.h"

WorkspaceEnvironment WorkspaceEnvironment::standard()
{
    WorkspaceEnvironment environment;
    environment.appFolder = apppaths::appData();
    environment.documentsFolder = apppaths::documents();
    environment.defaults = &UserDefaults::standard();
    environment.skinDefaults = &UserDefaults::standard();
    environment.keychain = &SecretServiceKeychain::shared();
    environment.repairs.migrateLegacyProjects = legacyprojects::migrate;
    environment.repairs.addRoleUpkeep();
    return environment;
}
