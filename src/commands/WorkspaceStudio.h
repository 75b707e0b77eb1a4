#pragma once

#include "provider/APIConnection.h"
#include "provider/ModelChoice.h"
#include "studio/records/StudioCollaboration.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

class Workspace;

// The workspace's studio collaboration settings: the mode and partner of each
// conversation's next turns (in memory only, keyed by the selected id), the
// conversations where a second model works now, and the models that may act
// as reviewer or partner. Main thread only.
namespace workspacestudio {

// smartHarmony once two (connection, enabled model) pairs exist; computed afresh.
StudioCollaborationMode defaultCollaborationMode(const Workspace& workspace);

// The selected conversation's stored setting, else the default mode without
// a partner; reading stores nothing.
StudioCollaboration collaboration(const Workspace& workspace);
// Stores the setting under the selected id.
void setCollaboration(Workspace& workspace, const StudioCollaboration& setting);
// Replaces the mode; a partner chosen by hand stays.
void setCollaborationMode(Workspace& workspace, StudioCollaborationMode mode);
// The partner chosen by hand; none brings back the automatic choice. The mode stays.
void choosePartner(Workspace& workspace, const std::optional<ModelChoice>& choice);

// The setting a turn of the conversation runs with: the turn's own, else the
// conversation's stored one, else the default mode.
StudioCollaboration plan(const Workspace& workspace, const QUuid& conversation,
                         const std::optional<StudioCollaboration>& turn);

// Marks or unmarks a conversation where a second model works now.
void setCollaborating(Workspace& workspace, bool collaborating, const QUuid& conversation);

// The key a connection uses when it reviews: empty for an official engine;
// the stored key, trimmed, when there is one (a failed read counts as none);
// empty for a local model server on a loopback host at port 11434; else none.
// Read from the keychain on its own thread.
QCoro::Task<std::optional<QString>> reviewerKey(const Workspace& workspace, APIConnection connection);
// One choice per enabled model of each connection that has enabled models
// and a reviewer key as last read or saved (a key not read yet counts as
// none), in order. Never waits for the keychain.
QList<ModelChoice> reviewerChoices(const Workspace& workspace, const QList<APIConnection>& connections);
// The same over the workspace's connections.
QList<ModelChoice> reviewerChoices(const Workspace& workspace);

// Whether the selected conversation's setting finds a partner for the creator
// among the reviewer choices (the dual-draft check of turn submission).
bool partnerAvailable(const Workspace& workspace, const ModelChoice& creator);

}  // namespace workspacestudio
