#pragma once

#include "confined/ConfinedTree.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// What the user did to a working folder while a confined run went on, as
// the layer's application asks it before it replaces or removes an entry:
// an entry the user changed, removed, replaced or made meanwhile is left as
// the user has it.
namespace layermerge {

enum class Change { none, changed, removed, made };

// What became of the entry at path (bytes, absolute) since the run's start;
// present is what is there now (no folder), or null when nothing is.
Change of(const ConfinedTree& before, const QByteArray& path, const struct stat* present);

// Whether everything below the folder open as dir (at path) is as the run's
// start saw it; false when it cannot be looked through.
bool unchangedBelow(int dir, const QByteArray& path, const ConfinedTree& before);

// Whether the HEAD of a repository in the working folder root moved since the
// run's start (a branch switched or another commit checked out).
bool headMoved(const ConfinedTree& before, const QByteArray& root);

// The reasons, as the result names them.
QString reason(Change change);
QString changedInsideReason();
QString switchedReason();

}  // namespace layermerge
