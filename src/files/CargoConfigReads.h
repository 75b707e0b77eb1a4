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
// configuration there (an include of a file not there yet among the reasons) or did not answer there while it
// answers elsewhere; none when it answers nowhere. Kept per
// folder, and asked again once one of them, or a configuration file of the folder or above, changes.
// Waits for cargo (a few seconds at most): off the main thread.
std::optional<QSet<QByteArray>> files(const QString& folder);

// Of paths (absolute, ending in ".toml", below top), those cargo run in folder reads as configuration although
// they give it no value now (empty, or an optional include not there yet): asked in a view where top's changes
// go nowhere, each path holding a value of its own there, the rest of the disk read-only. nullopt when no such
// view can be made here. Waits for cargo: off the main thread.
std::optional<QSet<QByteArray>> probed(const QString& folder, const QString& top, const QList<QByteArray>& paths);

// Whether cargo run in the folder that holds path (absolute, below top) may read it as configuration: it gives
// values from it, or says it reads it once it holds one, or it cannot tell what it reads and path ends in ".toml",
// the only files it includes. false when the user has no cargo, or when cargo does not tell and no view for the
// question can be made here.
bool read(const QString& path, const QString& top);

// The nearest folder of path that is there, path itself when it is one.
QString existingFolder(const QString& path);

}  // namespace cargoconfigreads
