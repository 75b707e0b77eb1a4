#pragma once

#include "store/Message.h"

// An earlier branch of a conversation, kept when a user message is edited and resent.
struct SavedMessageVersion {
    QUuid anchor;           // the user message that was edited
    qint64 version = 1;     // the version that message had
    QList<Message> tail;    // that message and every one after it

    QJsonObject toJson() const;
    static SavedMessageVersion fromJson(const QJsonObject& object);

    bool operator==(const SavedMessageVersion&) const = default;
};
