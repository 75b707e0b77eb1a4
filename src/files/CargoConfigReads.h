#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>

// The files the user's cargo reads as its configuration when run in a folder: the ".cargo/config.toml" files of
// the folder and those above, cargo's home, and whatever these include (any path ending in ".toml"), as cargo
// itself tells them.
namespace cargoconfigreads {

// The files, absolute, that gave values to cargo run in folder, confined (files/CargoView) with top (the folder
// itself when empty) shown read-only; nullopt when cargo could not load its configuration there (an include of
// a file not there yet, or out of the view, among the reasons), did not answer there while it answers
// elsewhere, or could not be confined here; none when it answers nowhere. Kept per folder and top, and asked
// again once one of them, or a configuration file of the folder or above, changes.
// Waits for cargo (a few seconds at most): off the main thread.
std::optional<QSet<QByteArray>> files(const QString& folder, const QString& top = {});

// Of paths (absolute, ending in ".toml", below top), those cargo run in folder reads, or may read, as
// configuration: those it gives values from, and those it says it reads although they give it no value now
// (empty, or an optional include not there yet), asked in a view where top's changes go nowhere, each path
// holding a value of its own there, in cargo's confined view (files/CargoView). All of them where cargo cannot load its
// configuration in folder and unloadedReadsAll. None of them where cargo fails in the view: a path holding a
// value there stops something else it reads (rustup's toolchain file), or, where cargo cannot load its
// configuration in folder, none of them is what it lacks. Where no view can be made here, or cargo does not
// answer in it in time, all of them when a configuration cargo reads there may include another file. Waits for cargo: off the main thread.
// Where cargo cannot be confined here at all, as where no view can be made.
QSet<QByteArray> readIn(const QString& folder, const QString& top, const QList<QByteArray>& paths, bool unloadedReadsAll);

// Whether a configuration's text (nullopt when it could not be read whole) may include another file: it names
// an include or spells a key in escapes.
bool mayInclude(const std::optional<QByteArray>& text);

}  // namespace cargoconfigreads
