#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>

// The files the user's cargo reads as its configuration when run in a folder: the ".cargo/config.toml" files of
// the folder and those above, cargo's home, and whatever these include (any path ending in ".toml"), as cargo
// itself tells them.
namespace cargoconfigreads {

// The files, absolute, that gave values to cargo run in folder; nullopt when cargo could not load its
// configuration there (an include of a file not there yet among the reasons) or did not answer. Kept per
// folder, and asked again once one of them, or a configuration file of the folder or above, changes.
// Waits for cargo (a few seconds at most): off the main thread.
std::optional<QSet<QByteArray>> files(const QString& folder);

// Whether cargo run in the folder that holds path (absolute) may read it as configuration: it gives values
// from it, or it cannot tell what it reads and path ends in ".toml", the only files it includes. An existing
// included file that gives no value yet (empty, or an optional include not there) is not told by cargo.
// false when the user has no cargo.
bool read(const QString& path);

// The nearest folder of path that is there, path itself when it is one.
QString existingFolder(const QString& path);

}  // namespace cargoconfigreads
