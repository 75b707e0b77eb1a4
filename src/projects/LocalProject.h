#pragma once

#include "base/StoredUrl.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// A project: a named set of working folders, or one folder the app created for
// it under the managed projects root.
struct LocalProject {
    QUuid id;
    QString name;
    QList<StoredUrl> folders;  // chosen by the user, in order; may be empty
    std::optional<QString> symbol;
    std::optional<StoredUrl> managedFolder;

    // folders when there are any, else the managed folder alone, else nothing.
    QList<StoredUrl> workingFolders() const;
    // The first working folder: new chats of the project start there.
    std::optional<StoredUrl> primaryFolder() const;

    // File URLs only, the first of each standardized path, in the given order
    // (each kept exactly as given).
    static QList<StoredUrl> uniqueFolders(const QList<StoredUrl>& folders);

    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static LocalProject fromJson(const QJsonObject& object);

    bool operator==(const LocalProject&) const = default;
};

namespace projectpaths {

// The lexically standardized local path of a file URL: repeated separators and
// "." removed, ".." taken with the component before it, no trailing slash but
// for the root; links not resolved, case kept. Empty for other schemes.
QString standardized(const StoredUrl& url);
QString standardized(const QString& path);

// A stored URL from a JSON string value; throws JsonDecodeError.
StoredUrl urlValue(const QJsonValue& value);

}  // namespace projectpaths
