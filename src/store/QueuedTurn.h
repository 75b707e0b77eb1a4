#pragma once

#include "roles/records/GPTProfile.h"
#include "store/Message.h"
#include "store/StoredUrl.h"
#include "studio/records/StudioCollaboration.h"

// A user turn waiting until the live task of its conversation ends. Its
// identity is the id of its message. Reasoning preferences are carried as
// their JSON object.
struct QueuedTurn {
    QUuid conversation;
    Message message;
    QString title;
    std::optional<StoredUrl> directory;
    std::optional<QList<StoredUrl>> projectDirectories;
    std::optional<QUuid> connectionID;
    std::optional<QString> model;
    std::optional<QString> command;
    bool useBrowser = true;
    bool useTools = true;
    std::optional<QJsonObject> preferences;             // ReasoningPreferences
    std::optional<QList<GPTProfile>> addressedRoles;
    std::optional<StudioCollaboration> collaboration;

    QJsonObject toJson() const;
    static QueuedTurn fromJson(const QJsonObject& object);

    bool operator==(const QueuedTurn&) const = default;
};
