#pragma once

#include "files/LandingRule.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace LocalFiles {

// After a text file was written or edited: the file (resolved), its earlier
// text (none for a new file) and the new text.
using WriteCallback = std::function<void(QString file, std::optional<QString> previous, QString content)>;
// After move_item moved source (resolved) to destination (resolved).
using MoveCallback = std::function<void(QString source, QString destination)>;
// Asks for, or grants, access to the listed paths: action title, path texts
// (requested then resolved), approval target text, icon name. Throws when declined.
using AuthorizePathsCallback = std::function<QCoro::Task<>(QString action, QStringList paths, QString target, QString icon)>;

// What the configuration of the repositories of the working folder top (and
// of those in nested, inside it) has git run or read, as guards relative to top.
using GuardsCallback = std::function<QCoro::Task<QList<landingrule::Guard>>(QString top, QStringList nested)>;

}  // namespace LocalFiles
