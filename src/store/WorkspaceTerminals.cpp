/*
 * Looks for the terminals among the workspace's direct children and makes them there when absent,
 * so later calls find the same object.
 */
#include "store/WorkspaceTerminals.h"

#include "projects/ProjectTerminals.h"
#include "store/Workspace.h"

namespace workspaceterminals {

ProjectTerminals& of(Workspace& workspace)
{
    if (auto* existing = workspace.findChild<ProjectTerminals*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new ProjectTerminals(TerminalSignals::system(), &workspace);
}

}  // namespace workspaceterminals
