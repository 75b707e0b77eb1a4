#pragma once

#include "roles/records/GPTProfile.h"
#include "store/Message.h"
#include "store/StoredUrl.h"

// A user turn waiting until the live task of its conversation ends. Its
// identity is the id of its message. Reasoning preferences and the
// collaboration setting are carried as their JSON objects.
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
    std::optional<QJsonObject> collaboration;           // StudioCollaboration

    QJsonObject toJson() const;
    static QueuedTurn fromJson(const QJsonObject& object);

    bool operator==(const QueuedTurn&) const = default;
};
