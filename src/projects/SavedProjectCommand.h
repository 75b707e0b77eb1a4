#pragma once

#include "base/StoredUrl.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

// A command line the user saved for a project folder.
struct SavedProjectCommand {
    QUuid id;
    StoredUrl directory;  // the folder it runs in
    QString title;
    QString command;  // one shell command line, run as /bin/zsh -lc command

    QJsonObject toJson() const;
    // All four keys are required; throws JsonDecodeError.
    static SavedProjectCommand fromJson(const QJsonObject& object);

    bool operator==(const SavedProjectCommand&) const = default;
};
