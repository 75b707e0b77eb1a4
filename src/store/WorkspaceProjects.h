#pragma once

#include "base/StoredUrl.h"
#include "projects/LocalProject.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class Workspace;
struct Conversation;

// The workspace's operations on projects: the active project, a
// conversation's project, creating, editing and opening projects and new
// chats inside one. Main thread only; changes are saved through persist().
namespace workspaceprojects {

// The stored project whose id is the active one.
std::optional<LocalProject> activeProject(const Workspace& workspace);
// The stored project whose id is the conversation's projectID (its folder plays no part).
std::optional<LocalProject> project(const Workspace& workspace, const Conversation& conversation);
// The working folders a turn of conversation gets beside its own folder: that folder, then its project's, unique.
QList<StoredUrl> turnFolders(const Workspace& workspace, const Conversation& conversation);
std::optional<LocalProject> stored(const Workspace& workspace, const QUuid& id);

// Stores a new project (trimmed name, unique folders; a managed folder when
// there are none), makes its primary folder the working folder, saves, and
// makes it active. Nothing for a blank name; nothing and the notice when the
// managed folder cannot be made; nothing and the history as before (the
// reserved folder taken back) when saving fails.
QCoro::Task<std::optional<LocalProject>> createProject(Workspace& workspace, QString name, QList<StoredUrl> folders,
                                                       std::optional<QString> symbol);

// Replaces the stored project (an absent symbol keeps the stored one), moves
// its conversations out of removed folders and the old primary folder into
// the new primary folder, and saves. Same failures as createProject.
QCoro::Task<std::optional<LocalProject>> updateProject(Workspace& workspace, QUuid id, QString name,
                                                       QList<StoredUrl> folders, std::optional<QString> symbol);

// Makes the stored project active with its primary folder as working folder; nothing is saved.
void openProject(Workspace& workspace, const LocalProject& project);

// A new "新对话" at the front, in the stored project's primary folder, then
// handed to select (the workspace's selection of a conversation, which makes
// its project active, shows the chat area and saves). Returns its id.
std::optional<QUuid> newChat(Workspace& workspace, const LocalProject& project,
                             const std::function<void(const QUuid&)>& select);

}  // namespace workspaceprojects
