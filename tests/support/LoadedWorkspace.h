#pragma once

#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "store/HistoryDiskWriter.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceEnvironment.h"
#include "store/WorkspaceFolders.h"
#include "store/WorkspaceSessions.h"
#include "support/TempHome.h"

#include <memory>

namespace testsupport {

// A workspace's environment in home: the app's folder in its data home,
// Documents in it, and its defaults for the settings and the skins. The
// history's last queued write ends before the home goes.
inline WorkspaceEnvironment workspaceEnvironment(TempHome& home)
{
    WorkspaceEnvironment environment;
    environment.appFolder = home.dataHome() + QStringLiteral("/Halvex");
    home.beforeRemoval([history = WorkspaceFolders::resolve(environment.appFolder, QString(), std::nullopt, std::nullopt).historyFile] {
        HistoryDiskWriter::shared().flush(history);
    });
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

// Puts a conversation with a running run ("任务") first in workspace's
// history and opens the run's session, neither always asking nor steerable.
inline RunContext openedRun(Workspace& workspace, const QUuid& conversation, const QUuid& runID,
                            const QString& title = QString())
{
    Conversation chat;
    chat.id = conversation;
    chat.title = title;
    ::Run run = ::Run::make(conversation, QStringLiteral("任务"), runstatus::running);
    run.id = runID;
    workspace.modifyHistory([&](History& history) {
        history.conversations.prepend(chat);
        history.runs.prepend(run);
    });
    return workspace.sessions().open(conversation, runID, false, false);
}

}  // namespace testsupport
