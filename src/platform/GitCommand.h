#pragma once

#include "platform/ChildProcess.h"

#include <QString>
#include <QStringList>

// How every git child of the app is started, for the model or for the app's
// own views: a repository's own code paths (file-system monitor, hooks,
// pager, external diff, credential helpers) stay off, a bare repository is
// used only when named, and git never prompts or reads the system config.
namespace gitcommand {

// "/usr/bin/git".
QString executable();

// The safe options, then subcommand with its arguments. A diff-showing
// subcommand (diff, log, show) also gets --no-ext-diff and --no-textconv.
QStringList arguments(const QStringList& subcommand);
// The same with more global options between the safe ones and the subcommand.
QStringList arguments(const QStringList& options, const QStringList& subcommand);

// The configuration the options set, as key and value pairs.
const QList<std::pair<QString, QString>>& safeConfiguration();

// base with GIT_CONFIG_NOSYSTEM=1, GIT_TERMINAL_PROMPT=0 and
// GIT_OPTIONAL_LOCKS=0, and no askpass programs.
ChildEnvironment environment(ChildEnvironment base);

// environment(base) with the safe configuration also given through
// GIT_CONFIG_COUNT, for a git that a shell command starts itself, but for
// diff.external: its empty value works only beside --no-ext-diff. Pairs
// already counted in base are kept ahead of ours.
ChildEnvironment shellEnvironment(ChildEnvironment base);

}  // namespace gitcommand
