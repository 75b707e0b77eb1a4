#pragma once

#include <QSet>
#include <QString>

// Which names in a project folder no walk enters or reads, and which project
// paths may be shown or sent to a model: one rule for the search, the studio
// and the read steps a trace records.
namespace sourcepaths {

// Lower-cased names and extensions that no walk enters or reads.
const QSet<QString>& skippedDirectories();
const QSet<QString>& skippedFiles();
const QSet<QString>& skippedExtensions();

// False for hidden names and for skipped folder names, file names and extensions (case ignored).
bool allowsEntry(const QString& name);

// Whether a path may be shown or sent: not empty, no line break or NUL, every
// "/"-separated piece passes allowsEntry, and not a credential path.
bool allowed(const QString& path);

}  // namespace sourcepaths
