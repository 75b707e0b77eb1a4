#pragma once

#include "base/Timestamp.h"
#include "store/StoredUrl.h"

#include <QJsonObject>
#include <QUuid>
#include <optional>

// One file the assistant delivered, with the conversation, reply and run that own it. JSON: see History.
struct OutputFile {
    QUuid id;
    std::optional<QUuid> conversation;
    std::optional<QUuid> messageID;
    std::optional<QUuid> runID;
    StoredUrl url;
    Timestamp created;
    // A copy made for a forked conversation.
    std::optional<bool> inheritedDelivery;

    QJsonObject toJson() const;  // in step with historyjsonwriter and historyrecordreader
    static OutputFile fromJson(const QJsonObject& object);

    bool operator==(const OutputFile&) const = default;
};
