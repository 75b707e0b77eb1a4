#pragma once

#include "platform/ChildProcess.h"
#include "projects/git/RepositoryLayout.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the app's own git sees when it runs confined: the system folders
// read-only (commandsandbox::systemArguments), an empty /tmp, the project
// folder read-only and of the work tree above it only the ignore and
// attribute files on the way down from its top, the repository folders
// (writable only for a run that stages), the user's own git config, ignore
// and attribute files read-only, the files and folders a command names, and
// nothing else: no other home, mount, network or variable.
namespace gitconfinement {

struct View {
    QString project;     // canonical; the only part of the work tree shown whole
    QString directory;   // canonical; where git runs
    std::optional<RepositoryLayout> layout;
    bool writesRepository = false;
    QStringList readable;
    QStringList writable;
    // Files the user's own git config names (ignore and attribute files), where git opens them.
    QStringList userNamed;
};

// bubblewrap's arguments, then program with its arguments.
QStringList arguments(const View& view, const QString& program, const QStringList& programArguments);

// The environment inside, for bubblewrap to pass on: PATH, HOME (where git
// looks for the user's config), TMPDIR, LC_ALL=C, gitcommand::environment's,
// and GIT_DISCOVERY_ACROSS_FILESYSTEM, as every bound folder is a mount.
ChildEnvironment environment();

}  // namespace gitconfinement
