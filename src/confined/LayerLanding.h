#pragma once

#include "files/LandingRule.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The landing rule (files/LandingRule) over a confined run's layer: the
// working folder as the apply would leave it is the layer laid over the
// folder, whiteouts and opaque folders honoured. Every link of the layer is
// judged, and every folder it holds, and the top; with guards, every entry
// too (what the repositories' configuration has git run or read); and every
// executable file or link where a relative entry of the app's or the user's
// shells' PATH has a shell take it for a command (ShadowedCommands).
namespace layerlanding {

// What the rule refuses, by path relative to the working folder ("" the top).
// layer and real are open on the layer's upper folder and the working folder;
// top is the working folder's path; toolchains the folders shown read-only
// to the run, links to whose files land (landingrule::resolve). changes, when
// given, gets the number of the layer's entries that are no folder (files,
// links, removals) at any depth, as an apply's journal counts them.
QHash<QByteArray, QString> refusals(int layer, int real, const QByteArray& top, const QList<landingrule::Guard>& guards = {},
                                    const QStringList& toolchains = {}, qsizetype* changes = nullptr);

// Whether git would take the folder open as folder, as it is on its own, for
// a repository (landingrule::laidOutAsRepository).
bool takenAsRepository(int folder);

}  // namespace layerlanding
