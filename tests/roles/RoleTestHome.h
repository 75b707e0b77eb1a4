/*
 * Gives role tests a real workspace whose model calls go to a local fake server. Building a
 * RoleHome registers the role upkeep, opens the workspace, saves one connection and chooses its
 * first model; the test then calls save, remove and roles, of which the first two block until the
 * async work is done.
 */
#pragma once

#include "base/Async.h"
#include "../store/WorkspaceTestSupport.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "roles/WorkspaceRoles.h"
#include "support/FakeModelServer.h"

namespace roletest {

inline GPTProfile role(const QString& name, const QString& summary = QString())
{
    return GPTProfile{QUuid::createUuid(), name, summary, name + QStringLiteral("的设定"), std::nullopt};
}

// A workspace with the app's role upkeep and one connection to the fake model server, chosen.
struct RoleHome : storetest::WorkspaceHome {
    FakeModelServer server;
    APIConnection connection;
    // Declared last, so it is destroyed first, while the server and connection still exist.
    std::unique_ptr<Workspace> workspace;

    explicit RoleHome(portraitassignment::Pick pick = portraitassignment::systemPick())
    {
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("本地");
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("model-a"), QStringLiteral("model-b")};
        WorkspaceEnvironment env = environment();
        // Upkeep goes into the environment before open, because the workspace is opened from that
        // environment.
        env.repairs.addRoleUpkeep(std::move(pick));
        workspace = open(env);
        async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
        workspace->models().use(ModelChoice{connection, QStringLiteral("model-a")});
    }

    bool save(const GPTProfile& profile) { return async::runBlocking(workspaceroles::saveGPT(*workspace, profile)); }
    bool remove(const QUuid& id) { return async::runBlocking(workspaceroles::deleteRole(*workspace, id)); }
    QList<GPTProfile> roles() const { return workspaceroles::roles(*workspace); }
};

}  // namespace roletest
