#pragma once

#include "store/History.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// A save of a history whose runs lost operations loaded from the file (its
// read back failed) keeps the file that still holds them aside first, under
// the name the loader gives a file it cannot use, once for each of them.
namespace lostoperationscopy {

// What a save kept aside: the copy, if one was made, and the lost operations
// it holds (those lost when it was made).
struct Kept {
    std::optional<QString> copy;
    std::vector<std::shared_ptr<runoperations::Pending>> held;
};

// Keeps path's file aside, when snapshot lost operations no copy holds yet,
// as a link to it (a copy where the file system has no links); no copy when
// there are none, or no file to keep. Throws FileError when no copy could be
// kept: the file must then not be replaced.
Kept keep(const History& snapshot, const QString& path, const QDateTime& now);

// Once the save that kept it replaced the file: its operations are held by
// the copy (operations lost since wait for the next save).
void kept(const Kept& kept);

// The notice that copy holds them.
QString notice(const QString& copy);

}  // namespace lostoperationscopy
