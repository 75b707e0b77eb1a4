#pragma once

#include "roles/records/GPTProfile.h"
#include "store/Message.h"
#include "store/SavedMessageVersion.h"
#include "store/StoredUrl.h"

// One chat. A one-role chat and a group chat hold copies of their roles. JSON: see History.
struct Conversation {
    QUuid id;
    QString title;
    QList<Message> messages;  // the current branch, oldest first
    std::optional<QList<SavedMessageVersion>> savedVersions;
    bool isDemo = false;
    std::optional<bool> pinned;
    std::optional<bool> archived;
    std::optional<StoredUrl> projectFolder;
    std::optional<QUuid> projectID;
    std::optional<GPTProfile> assistantProfile;      // the role of a one-role chat
    std::optional<QList<GPTProfile>> groupMembers;   // present in a group chat

    bool isArchived() const { return archived.value_or(false); }
    // The current messages followed by the tails of every saved version.
    QList<Message> allVersionMessages() const;
    // 1 plus the saved versions anchored at messageID.
    qint64 versionCount(const QUuid& messageID) const;
    // "# title", then "## speaker\n\ntext" per message, blocks joined by a blank line.
    QString markdown() const;

    QJsonObject toJson() const;  // in step with historyjsonwriter and historyrecordreader
    static Conversation fromJson(const QJsonObject& object);

    bool operator==(const Conversation&) const = default;
};
