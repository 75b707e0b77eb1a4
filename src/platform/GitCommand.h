#pragma once

#include "platform/ChildProcess.h"

#include <QString>
#include <QStringList>
#include <optional>

// How every git child of the app is started, for the model or for the app's
// own views: a repository's own code paths (file-system monitor, hooks,
// pager, external diff, textconv, filter drivers, submodule children,
// transports with their ssh, upload-pack and credential programs) stay off, a
// bare repository is used only when named, and git never prompts or reads the
// system config.
namespace gitcommand {

// "/usr/bin/git".
QString executable();

// The safe options, then subcommand with its arguments. A diff-showing
// subcommand (diff, log, show) also gets --no-ext-diff and --no-textconv, and
// one that looks at a work tree (status, diff) --ignore-submodules=dirty, so
// no git starts inside a submodule with that repository's own configuration.
QStringList arguments(const QStringList& subcommand);
// The same with more global options between the safe ones and the subcommand.
QStringList arguments(const QStringList& options, const QStringList& subcommand);

// The configuration the options set, as key and value pairs.
const QList<std::pair<QString, QString>>& safeConfiguration();
// The part of it that a git a shell command starts itself gets as well: not
// the empty diff.external, which works only beside --no-ext-diff, nor what
// closes transports and submodules, which a shell's own fetch or checkout needs.
const QList<std::pair<QString, QString>>& shellConfiguration();

// The options that switch off what a listing of the configuration git uses in
// a folder names (each entry after its scope, as "git config --list
// --show-scope -z" gives them) beyond the fixed
// ones: every filter driver that a repository's own file configures (local or
// worktree scope, with the files they include) gets empty clean, smudge and
// process commands and required off, and every protocol.<name>.allow becomes
// "never". nullopt when the listing is not whole or names a driver or
// protocol that -c cannot carry (an "=" or an undecodable byte in its name).
std::optional<QStringList> repositoryOptions(const QString& listing);

// The core.worktree values a listing names, in any scope, as written.
QStringList workTrees(const QString& listing);
// The files the user's own configuration (global scope) names for git to
// read beside the repository: core.excludesFile and core.attributesFile, as written.
QStringList userFiles(const QString& listing);

// base with GIT_CONFIG_NOSYSTEM=1, GIT_TERMINAL_PROMPT=0, GIT_OPTIONAL_LOCKS=0
// and an empty GIT_ALLOW_PROTOCOL (no transport at all, so no lazy fetch of
// a partial clone), no askpass programs, and none of the variables that
// would point git at another repository, work tree, index or object store.
ChildEnvironment environment(ChildEnvironment base);

// base as environment() makes it but for GIT_ALLOW_PROTOCOL, which it leaves
// as base has it, with shellConfiguration() given through GIT_CONFIG_COUNT, for
// a git that a shell command starts itself. Pairs already counted in base are
// kept ahead of ours.
ChildEnvironment shellEnvironment(ChildEnvironment base);

}  // namespace gitcommand
