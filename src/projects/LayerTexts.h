#pragma once

#include "projects/LayerApply.h"

#include <QByteArray>
#include <QList>
#include <optional>

// What the layer's apply records of the entries it writes over or removes,
// read relative to an open folder, one name at a time, never through a link.
namespace layertexts {

// The bytes of the regular file name in dir when it is text (no NUL) of at most a mebibyte.
std::optional<QByteArray> of(int dir, const QByteArray& name);

// Every file, link and folder below the folder open as dir (at relative in
// the working folder) as removed, each folder after what it holds; the files'
// texts while kTextBudget lasts.
QList<LayerOutcome::Written> removedUnder(int dir, const QByteArray& relative);

// Texts read for one removed folder at most.
inline constexpr qint64 kTextBudget = 4 << 20;

}  // namespace layertexts
