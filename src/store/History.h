#pragma once

#include "base/Access.h"
#include "projects/LocalProject.h"
#include "projects/SavedProjectCommand.h"
#include "roles/records/GPTProfile.h"
#include "roles/records/PortraitAssignment.h"
#include "skins/GeneratedSkin.h"
#include "skins/SkinChanges.h"
#include "store/Conversation.h"
#include "store/OutputFile.h"
#include "store/QueuedTurn.h"
#include "store/Run.h"

#include <QHash>
#include <QMap>

// The persisted state, root of workspace.json; its schema: toJson/fromJson, historyjsonwriter, historyrecordreader.
struct History {
    QList<Conversation> conversations;  // a new one goes to the front
    QList<Run> runs;                    // newest first
    QList<OutputFile> files;            // a new one goes to the front
    std::optional<StoredUrl> directory;
    std::optional<Access> preferredAccess;
    std::optional<QList<StoredUrl>> projectFolders;
    std::optional<QList<LocalProject>> projects;  // absent: stored before projects existed
    std::optional<QList<SavedProjectCommand>> projectCommands;
    std::optional<QUuid> selected;
    std::optional<QList<QueuedTurn>> queuedTurns;
    std::optional<QMap<QString, SkinChanges>> skinChanges;  // by skin id
    std::optional<QList<GeneratedSkin>> generatedSkins;     // newest first
    std::optional<QList<GPTProfile>> gptProfiles;     // in the order of their first save
    std::optional<RolePortraits> rolePortraits;       // a stored key that names no portrait is dropped
    std::optional<QList<QUuid>> hiddenStarterRoleIDs; // a set

    // What the store starts from when there is no readable file.
    static History fallback();

    Conversation* conversation(const QUuid& id);
    const Conversation* conversation(const QUuid& id) const;
    Run* run(const QUuid& id);
    const Run* run(const QUuid& id) const;

    // Gives an owning reply (and run, when one is found) to every file record
    // stored without both. True when a record changed.
    bool restoreOutputOwners();
    // The delivered files shown under each reply of a conversation, oldest first.
    QHash<QUuid, QList<OutputFile>> outputCards(const QUuid& conversationID) const;

    QJsonObject toJson() const;  // in step with historyjsonwriter and historyrecordreader
    static History fromJson(const QJsonObject& object);

    bool operator==(const History&) const = default;
};
