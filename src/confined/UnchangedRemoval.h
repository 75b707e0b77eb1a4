#pragma once

#include "confined/ConfinedTree.h"

#include <QByteArray>
#include <QSet>

// Removal of a folder of a working folder, as a confined run removed it,
// with the user's rights: only what the run's start saw there and is still
// as it was goes, each entry checked as it is removed (a file against its
// identity, a folder against its device and inode). Each folder is read
// once, no link is followed and nothing is renamed; what is not vouched for
// stays, with the folders holding it and their modes.
namespace unchangedremoval {

struct Result {
    bool removed = false;  // nothing is left under the name
    bool changed = false;  // something stays that the run's start did not see so
    int error = 0;         // the first failure's errno, when one failed
    QSet<QByteArray> gone; // the absolute paths (bytes) of what was removed
};

// Removes name of the folder open as dir; path is name's absolute path (bytes), as before knows it.
Result remove(int dir, const QByteArray& name, const QByteArray& path, const ConfinedTree& before);

// For tests: called with the path of the folder a removal is given, once its entries are read and before any goes.
void setAfterReadingForTests(void (*hook)(const QByteArray& path));

}  // namespace unchangedremoval
