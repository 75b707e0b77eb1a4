#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The user runs cargo in any folder of the working folder's tree: what a ".cargo/config.toml" there includes is
// read then, wherever in the tree it lies, though cargo asked in the file's own folder and above never names it.
namespace cargoconfigtree {

// Entries a walk of the tree looks at, and folders with such a configuration asked of cargo, at most.
inline constexpr qsizetype kMaxEntries = 200000;
inline constexpr qsizetype kMaxFolders = 32;

// The folders below top (absolute, links not followed) whose ".cargo/config.toml" or ".cargo/config" may include
// another file: its text names an include, may spell a key in escapes, or cannot be read whole. nullopt past
// kMaxEntries or past folders 256 deep.
std::optional<QList<QString>> includingFolders(const QString& top);

// Of the paths asked in each folder (absolute, ending in ".toml", below top), those the user's cargo reads, or
// may read, as configuration, run there or in any folder of top's tree that holds a configuration including
// another file: all of them where the tree is too large to walk or holds more than kMaxFolders such folders,
// and all those left once cargo took more than a few seconds over them.
// Waits for cargo: off the main thread.
QSet<QByteArray> read(const QString& top, const QHash<QString, QList<QByteArray>>& byFolder);

}  // namespace cargoconfigtree
