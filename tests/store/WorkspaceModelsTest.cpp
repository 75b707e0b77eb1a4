/*
 * Checks what a freshly opened Workspace makes of connection data already stored in the defaults.
 * Each test seeds a WorkspaceHome, opens a workspace over the same defaults and keychain, then
 * reads the connections and the notice, and in one test the model choice. The seeding has to come
 * before open(), which runs the load to its end.
 */
#include "base/Async.h"
#include "WorkspaceTestSupport.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"

#include <gtest/gtest.h>

using namespace storetest;

namespace {

// The id is random on each call, so a test must keep the returned value to compare ids later.
APIConnection relayConnection()
{
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("中转站");
    connection.baseURL = QStringLiteral("https://relay.example/v1");
    connection.models = {QStringLiteral("model-a"), QStringLiteral("model-b")};
    return connection;
}

}  // namespace

// The Workspace owns the connection store and brings the last model choice back at load.
TEST(WorkspaceModels, LoadRestoresTheStoredChoice)
{
    WorkspaceHome home;
    const APIConnection connection = relayConnection();
    {
        // A separate store writes through the same defaults and keychain that environment() hands
        // out, and it is gone before open(), so the workspace learns of the connection from
        // storage alone.
        Connections connections(home.home.defaults(), home.keychain);
        async::runBlocking(connections.save(connection, QStringLiteral("sk-test")));
    }
    home.home.defaults().setValue(ModelSelection::currentConnectionKey, json::idString(connection.id));
    // This is the second of the two models, so a load that merely took the first one would fail
    // here.
    home.home.defaults().setValue(ModelSelection::currentModelKey, QStringLiteral("model-b"));

    const auto workspace = home.open();
    ASSERT_EQ(workspace->connections().items().size(), 1);
    ASSERT_TRUE(workspace->models().choice().has_value());
    EXPECT_EQ(workspace->models().choice()->connection.id, connection.id);
    EXPECT_EQ(workspace->models().choice()->model, QStringLiteral("model-b"));
    EXPECT_FALSE(workspace->notice().has_value());
}

// An unreadable connection list is kept aside and the window is told where.
TEST(WorkspaceModels, UnreadableConnectionListShowsItsNotice)
{
    WorkspaceHome home;
    // Well-formed JSON with a number as the id: the list is refused for its content, not its
    // syntax.
    home.home.defaults().setValue(QStringLiteral("Halvex.apiConnections"), QByteArray("[{\"id\":12}]"));
    const auto workspace = home.open();
    EXPECT_TRUE(workspace->connections().items().isEmpty());
    ASSERT_TRUE(workspace->notice().has_value());
    EXPECT_TRUE(workspace->notice()->contains(QStringLiteral("Halvex.apiConnections.unreadable")));
}
