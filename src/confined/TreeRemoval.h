#pragma once

#include <QByteArray>
#include <QList>

// Removal of an entry and all below it, relative to an open folder, never
// following a link, at any depth and with a bounded number of folders open.
namespace treeremoval {

// Removes name in the folder open as dir. Folders on the way are opened up
// (mode 0700) to be emptied, and read again while they fill meanwhile: for
// the app's own folders (a working folder's go by confined/UnchangedRemoval).
// True when nothing is left under the name; else errno is the first cause.
bool remove(int dir, const QByteArray& name);

// The names in the folder open as fd, "." and ".." left out; fd keeps its place.
QList<QByteArray> namesIn(int fd);

// The same with the type the folder's listing gives each (DT_DIR, DT_LNK, ...;
// DT_UNKNOWN where the file system does not tell).
struct Named {
    QByteArray name;
    unsigned char type = 0;
};
QList<Named> typedNamesIn(int fd);

// For tests: called with a folder's parent and name just before the folder is opened to be emptied.
void setBeforeEnteringForTests(void (*hook)(int parent, const QByteArray& name));

}  // namespace treeremoval
