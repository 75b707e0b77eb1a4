#pragma once

#include "confined/ConfinedTree.h"

#include <QString>
#include <QStringList>

// The repositories inside a working folder whose work tree a confined run's
// layer writes in, for their guards (projects/git/RepositoryGuards).
namespace layerrepositories {

// The tops (absolute) below folder that hold a ".git" and that the layer at
// upper holds a folder for: those the run's start saw in before, and those
// the folder holds now, each folder of both opened relative to its parent
// without following a link (one the run closed opened for its owner a moment,
// its mode given back). After the run, off the main thread.
QStringList touched(const QString& folder, const QString& upper, const ConfinedTree& before);

}  // namespace layerrepositories
