#pragma once

#include "base/StoredUrl.h"
#include "library/LibraryFormat.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// A Google Drive file as the library remembers it.
struct LibraryDriveSource {
    QString id;
    QString name;
    std::optional<QString> owner;
    StoredUrl url;
    std::optional<QString> mimeType;

    // By the Drive type first, else by the name's extension.
    LibraryFormat format() const;

    QJsonObject toJson() const;
    static LibraryDriveSource fromJson(const QJsonObject& object);

    bool operator==(const LibraryDriveSource&) const = default;
};

// How an item relates to a Drive file: only a link, or a downloaded copy.
struct LibraryDriveAttachment {
    enum class Kind { reference, localCopy };
    Kind kind = Kind::reference;
    LibraryDriveSource source;

    static LibraryDriveAttachment reference(LibraryDriveSource source) { return {Kind::reference, std::move(source)}; }
    static LibraryDriveAttachment localCopy(LibraryDriveSource source) { return {Kind::localCopy, std::move(source)}; }
    bool isReference() const { return kind == Kind::reference; }

    // {"reference":{"_0":{…}}} or {"localCopy":{"_0":{…}}}; other keys are ignored.
    QJsonObject toJson() const;
    static LibraryDriveAttachment fromJson(const QJsonObject& object);

    bool operator==(const LibraryDriveAttachment&) const = default;
};
