#pragma once

#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "store/Workspace.h"
#include "store/WorkspaceEnvironment.h"
#include "support/TempHome.h"

#include <memory>

namespace testsupport {

// A workspace's environment in home: the app's folder in its data home,
// Documents in it, and its defaults for the settings and the skins.
inline WorkspaceEnvironment workspaceEnvironment(TempHome& home)
{
    WorkspaceEnvironment environment;
    environment.appFolder = home.dataHome() + QStringLiteral("/Halvex");
    environment.documentsFolder = home.path() + QStringLiteral("/Documents");
    environment.defaults = &home.defaults();
    environment.skinDefaults = &home.defaults();
    return environment;
}

// A workspace over environment with its history loaded.
inline std::unique_ptr<Workspace> loadedWorkspace(WorkspaceEnvironment environment)
{
    auto workspace = std::make_unique<Workspace>(std::move(environment));
    async::runBlocking(workspace->load());
    return workspace;
}

}  // namespace testsupport
