/*
 * Stateless helpers that work only from the record or folder passed in and give back a preview
 * line, a yes or no, or a branch name.
 */
#include "commands/WorkspaceServices.h"

#include "store/GitBranch.h"

#include <QDir>

namespace workspaceservices {

QString queuedTurnPreview(const QueuedTurn& turn)
{
    if (!turn.message.text.isEmpty())
        return turn.message.text;
    if (turn.message.images() && !turn.message.images()->isEmpty())
        return turn.message.images()->first().name;
    return turn.title;
}

bool deliveredByRun(const OutputFile& file, const QUuid& runID)
{
    // An unset inheritedDelivery counts as false, so a file without the flag belongs to the run
    // whose id it carries.
    return file.runID == runID && !file.inheritedDelivery.value_or(false);
}

std::optional<QString> gitBranch(const std::optional<QUrl>& folder)
{
    if (!folder || !folder->isLocalFile())
        return std::nullopt;
    const QString path = QDir::cleanPath(folder->toLocalFile());
    if (path.isEmpty())
        return std::nullopt;
    return gitbranch::read(path);
}

}  // namespace workspaceservices
