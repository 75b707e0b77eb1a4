#pragma once

#include "store/Run.h"
#include "trace/InspectorFileItem.h"

#include <QList>

class Workspace;
class WorkspaceSessions;

// The inspector's file items of one run: the files it wrote or edited, with
// the streamed drafts, the running step and the prepared preview while it is
// live in the shown session. Owned by WorkspaceSessions. Main thread only.
class WorkspaceInspector {
public:
    WorkspaceInspector(const WorkspaceSessions& sessions, const Workspace& workspace);

    // Empty for a run of another conversation than the shown one, with nothing
    // shown, or without a builder.
    QList<InspectorFileItem> items(const Run& run) const;
    void setItemsBuilder(InspectorItemsBuilder builder) { m_builder = std::move(builder); }

private:
    const WorkspaceSessions& m_sessions;
    const Workspace& m_workspace;
    InspectorItemsBuilder m_builder;
};
