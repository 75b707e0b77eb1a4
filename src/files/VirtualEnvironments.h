#pragma once

#include "files/LandingRule.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A folder holding a pyvenv.cfg is a Python virtual environment, as Python itself takes one started from its
// bin: what lies in it (the .pth files of its site-packages, which each start of its python runs, its modules,
// its pip's configuration, its scripts) is what the user's python and pip there, and an editor asking that
// python about itself as the folder opens, run.
namespace virtualenvironments {

// Whether folder (relative to the top of view, not the top itself) is laid out as one.
bool laidOut(const landingrule::View& view, const QByteArray& folder);

// The nearest folder above relative (relative to the top of view, the top left out) laid out as one; nullopt
// when none is.
std::optional<QByteArray> around(const landingrule::View& view, const QByteArray& relative);

// Why nothing may land without a card in the virtual environment at folder that the working folder held already
// (one a change lays out is that change's own).
QString reason(const QByteArray& folder);

}  // namespace virtualenvironments
