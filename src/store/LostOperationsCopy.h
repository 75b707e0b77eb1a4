#pragma once

#include "store/History.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A save of a history whose runs lost operations loaded from the file (its
// read back failed) keeps the file that still holds them aside first, under
// the name the loader gives a file it cannot use, once for each of them.
namespace lostoperationscopy {

// Keeps path's file aside, when snapshot lost operations no copy holds yet,
// as a link to it (a copy where the file system has no links); its name, or
// none (also when there is no file to keep). Throws FileError when no copy
// could be kept: the file must then not be replaced.
std::optional<QString> keep(const History& snapshot, const QString& path, const QDateTime& now);

// Once the save that kept copy replaced the file: the lost operations of
// snapshot are held by the copy.
void kept(const History& snapshot);

// The notice that copy holds them.
QString notice(const QString& copy);

}  // namespace lostoperationscopy
