#pragma once

class ProjectTerminals;
class Workspace;

// The workspace's one store of embedded terminals, made with the first call
// and owned by the workspace.
namespace workspaceterminals {

ProjectTerminals& of(Workspace& workspace);

}  // namespace workspaceterminals
