#pragma once

#include "base/StoredUrl.h"
#include "base/Timestamp.h"
#include "library/LibraryDriveSource.h"
#include "library/LibraryFormat.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// A space of the user's own making.
struct LibrarySpaceGroup {
    QUuid id;
    QString title;

    QJsonObject toJson() const;
    static LibrarySpaceGroup fromJson(const QJsonObject& object);

    bool operator==(const LibrarySpaceGroup&) const = default;
};

// One library entry: a document of the library (a file below Files/<id>/),
// a file delivered in a chat (outputURL), a Drive link or a Drive copy.
struct LibrarySpaceItem {
    QUuid id;
    QString title;
    QString filename;
    Timestamp created;
    Timestamp updated;
    std::optional<Timestamp> lastOpened;
    std::optional<QUuid> space;
    bool trashed = false;
    std::optional<StoredUrl> outputURL;
    std::optional<LibraryDriveAttachment> drive;

    // A Drive link by its source, anything else by its filename.
    LibraryFormat format() const;
    bool isDriveLink() const { return drive && drive->isReference(); }
    // The Drive source of either kind.
    const LibraryDriveSource* driveSource() const { return drive ? &drive->source : nullptr; }

    QJsonObject toJson() const;
    static LibrarySpaceItem fromJson(const QJsonObject& object);

    bool operator==(const LibrarySpaceItem&) const = default;
};
