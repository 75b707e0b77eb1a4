#pragma once

#include "base/CancellationToken.h"
#include "files/LandingRule.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

// What the configuration of a repository has git run or read, as guards on
// what may land in a working folder without a card (landingrule::Guard):
// every file an include or includeIf entry names, in any scope and whatever
// its condition; the hooks folder (core.hooksPath, else the repository's
// own); and each path a word of a value names that git runs as a program
// (core.fsmonitor, core.sshCommand, core.pager, core.editor, core.askPass,
// sequence.editor, gpg programs, credential helpers, diff.external, filter,
// diff and merge drivers, pagers and shell aliases), and what Python, run by
// such a value, would import from the folder it looks in first (the work
// tree's top for a module run by name or code, else the script's folder;
// landingrule::Guard::importable). The configuration is
// asked of git as the app's git views list it (projectgit::configuration),
// with the files its includes reach beyond that view (through a file outside
// it, or under a condition not met now) as projects/IncludedConfiguration
// reads them; what the app sets on its own command line counts for nothing.
namespace repositoryguards {

// The guards inside folder (canonical), as paths relative to it, of one listing ("scope\0key\nvalue\0" entries,
// as gitlisting gives them), with the files its include entries name (absolute). Relative values are taken
// from workTree, the work tree's top (where git runs its hooks and programs), "~/" from home; hooks default to
// gitDir's "hooks". Each path counts as written and as it leads through the links there now.
QList<landingrule::Guard> fromListing(const QString& entries, const QStringList& included, const QString& workTree,
                                      const QString& gitDir, const QString& home, const QString& folder);

// The guards of folder (canonical) from the configuration of the repository it lies in, or that the user's
// own configuration sets outside any, and of each repository whose top (canonical, inside folder) is in
// nested. A repository the app's git never runs on (RepositoryOutside) counts with the user's own
// configuration alone. Where a listing cannot be made the guard is the top itself
// (configurationUnreadReason), so nothing lands without a card.
QCoro::Task<QList<landingrule::Guard>> read(QString folder, QStringList nested,
                                            CancellationToken cancellation = CancellationToken::none());

}  // namespace repositoryguards
