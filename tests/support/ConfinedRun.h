#pragma once

#include "base/Async.h"
#include "base/Errors.h"
#include "confined/ConfinedCommand.h"

namespace testsupport {

// Prepares the confinement of writable and runs the command in it, as a
// card-less command does; WorkspaceError unconfinedText() when prepare refuses.
inline ProjectResult confinedRun(const QString& executable, const QStringList& arguments, const QString& directory,
                                 const QStringList& writable, double timeoutSeconds)
{
    std::optional<confinedcommand::Confinement> confinement = async::runBlocking(confinedcommand::prepare(writable));
    if (!confinement)
        throw WorkspaceError(confinedcommand::unconfinedText());
    return async::runBlocking(
        confinedcommand::run(std::move(*confinement), executable, arguments, directory, timeoutSeconds, false));
}

}  // namespace testsupport
