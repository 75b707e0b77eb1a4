#pragma once

struct History;

namespace legacyprojects {

// Builds the project list once for a history stored without one: a project
// per distinct folder of "projectFolders", of the conversations and of the
// working folder, in that order, and tags each conversation with the project
// of its folder. A history that has a list, even an empty one, is left alone.
void migrate(History& history);

}  // namespace legacyprojects
