#pragma once

#include <QString>

// The user's Trash in the freedesktop.org layout: the home
// trash $XDG_DATA_HOME/Trash for items on its file system, else the top-level
// trash of the item's mount ($topdir/.Trash/$uid when the administrator made
// one, else $topdir/.Trash-$uid). Items are renamed there, never copied.
namespace trash {

// Moves the item at path (a symbolic link itself, not its target) into the
// Trash and writes its .trashinfo. Returns the item's new path. Throws FileError.
QString moveToTrash(const QString& path);

// Undoes moveToTrash: renames the trashed item back to original, never over
// an item there, and drops its .trashinfo. Throws FileError; the item then
// stays in the Trash.
void putBack(const QString& trashed, const QString& original);

}  // namespace trash
