#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The folders the user bound as working folders, each with the device and
// inode it had when bound (a binding saved before these records: when first
// seen), kept in the app's state. A bound path that now leads to another
// folder is no longer the one the user bound: card-less work there asks.
namespace boundfolders {

// Why the records' file was not read at its first use (not a regular file,
// too large); nullopt when it was read or was missing.
std::optional<QString> problem();

// Records path (as bound, links not yet followed) unless it is recorded already.
void record(const QString& path);
// Where path now leads when that is another folder than the one recorded;
// nullopt when it is the same, cannot be looked at, or was not recorded (it is then).
std::optional<QString> movedTo(const QString& path);
// The folder path leads to now is the bound one from here on: the user approved it.
void accept(const QString& path);

// Another bound folder that path (a bound path leading to resolved) reaches
// only through a link: resolved lies in where that folder is, while path as
// written does not lie in it. nullopt when there is none.
std::optional<QString> otherProject(const QString& path, const QString& resolved);

// Where each folder recorded leads now (canonical), those that exist: every
// project bound to a conversation or kept in the project list.
QStringList places();

// What keeps card-less work out of paths, one text each (see movedText and
// otherProjectText); the paths that moved go to moved.
QStringList notes(const QStringList& paths, QStringList* moved = nullptr);

// The text that says so, naming where the bound folder leads now.
QString movedText(const QString& path, const QString& leadsTo);
QString otherProjectText(const QString& path, const QString& other);

}  // namespace boundfolders
