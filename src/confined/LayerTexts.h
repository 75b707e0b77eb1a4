#pragma once

#include "confined/LayerApply.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <optional>

// What the layer's apply records of the entries it writes over or removes,
// read relative to an open folder, one name at a time, never through a link.
namespace layertexts {

// Bytes read for texts in one apply at most, all its files together.
inline constexpr qint64 kTextBudget = 4 << 20;

// What is left of one apply's texts; each file read takes its size from it,
// whichever thread reads it.
struct Budget {
    std::atomic<qint64> left = kTextBudget;
};

// The bytes of the regular file name in dir when it is text (no NUL) of at
// most a mebibyte and what is left of budget; nothing is read past it.
std::optional<QByteArray> of(int dir, const QByteArray& name, Budget& budget);
// The same for the file open as fd, read from its start.
std::optional<QByteArray> ofOpen(int fd, Budget& budget);

// Every file, link and folder below the folder open as dir (at relative in
// the working folder) as removed, each folder after what it holds; the files'
// texts while budget lasts.
QList<LayerOutcome::Written> removedUnder(int dir, const QByteArray& relative, Budget& budget);

}  // namespace layertexts
