#pragma once

#include "files/LandingRule.h"
#include "files/LocalFileOperation.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace LocalFiles {

// What a card-less file tool call would land in the working folder top, as
// landingrule judges it: the file written (content when known; an edit
// counts as writing any text), the folder made with its missing parents, or
// the tree copied from source; with guards (relative to top), nothing where
// the repository's configuration has git run or read (landingrule::guarded);
// no executable where a relative PATH entry has a shell take it for a
// command (ShadowedCommands).
// One text per refusal, "<path>（<why>）", the path relative to top; empty
// when the call may go without a card.
QStringList landingRefusals(Operation operation, const QString& top, const QString& target,
                            const std::optional<QString>& content = std::nullopt, const QString& source = {},
                            const QList<landingrule::Guard>& guards = {});

// What the landing rule refuses of the tree at top as it stands on the disk
// (a copy kept for the user, say): each link leading outside it and each
// folder laid out as a repository, the top among them; the top alone when the
// tree has more entries than a file tool copies, or cannot be read.
QList<landingrule::Refusal> treeRefusals(const QString& top);

}  // namespace LocalFiles
