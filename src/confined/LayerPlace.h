#pragma once

#include <QString>
#include <QStringList>

// Where a confined run's layer of a working folder is made. In the app's
// state when that is on the folder's own mount; otherwise, so the layer can
// be applied by renames, in a private folder of the user's at the top of the
// folder's mount (".tamsel-layers-<uid>", as the desktop's trash keeps one),
// when one can be made there safely: the top is not the system's root and no
// working folder holds the place, no one else can take the name away (the
// top is the user's or root's, and sticky where others may write), and the
// folder found there is the user's alone, on that mount.
namespace layerplace {

// The private folder for folder's layers (canonical), or empty for the app's state at stateFolder.
QString near(const QString& folder, const QString& stateFolder, const QStringList& workingFolders);

// Whether path is a run's folder inside such a place: the only kind a marker may name for removal.
bool isRunFolder(const QString& path);

// Makes run (a run folder near() named) in its place, the place made again
// and checked as near() checks it when it went meanwhile. False when it could not be.
bool makeRunFolder(const QString& run);

// Removes the place of run (a run folder) when it is empty: never a link, nor anything inside.
void removeIfEmpty(const QString& run);

// Removes run (a run folder) and all it holds, reaching its place from the
// top without following a link and only when the place is the user's alone.
// True when nothing is left of it.
bool removeRunFolder(const QString& run);

}  // namespace layerplace
