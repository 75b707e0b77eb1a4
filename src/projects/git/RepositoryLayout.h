#pragma once

#include "base/Errors.h"

#include <QString>
#include <optional>

// The repository of a folder, taken only as git itself lays one out: a ".git"
// folder; a linked worktree's ".git" file naming <repository>/worktrees/<name>,
// whose own "gitdir" file names that ".git" file back; or a submodule's
// naming <superproject's repository>/modules/<name>. A core.worktree (or the
// app's GIT_DIR and GIT_WORK_TREE) must name the work tree itself. Anything
// else throws RepositoryOutside: the app's git never runs on it, and the
// confinement binds nothing for it. Files the repository chose are read
// without following a link.
struct RepositoryLayout {
    enum class Kind { folder, worktree, submodule };

    Kind kind = Kind::folder;
    QString top;        // the work tree's top folder
    QString gitDir;     // the work tree's own repository folder
    QString commonDir;  // the repository's shared folder: gitDir but for a worktree

    // The layout a ".git" entry in folder makes; nullopt when there is none,
    // or a folder git passes over (no HEAD, objects and refs).
    static std::optional<RepositoryLayout> at(const QString& folder);
    // The repository git finds for folder, walking up to the file system's edge.
    static std::optional<RepositoryLayout> find(const QString& folder);

    // Throws RepositoryOutside when a core.worktree value (relative to gitDir) names another folder than top.
    void checkWorkTree(const QString& value) const;
};

// A repository that lies outside the project.
class RepositoryOutside : public WorkspaceError {
public:
    explicit RepositoryOutside(const QString& path);
};
