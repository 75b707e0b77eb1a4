#pragma once

#include "base/CancellationToken.h"
#include "projects/git/GitListingCache.h"

#include <QCoroTask>
#include <QString>

// The configuration files a listing's include and includeIf entries name
// that the listing did not read (outside the confined view, or under a
// condition not met now), and those they name in turn, as the user's own git
// would follow them. Each is asked of git alone (git config --file, includes
// not followed), with only that file shown besides what the app's git views
// show, within their deadline; only regular files are read, at most
// kIncludeDepth files deep as git follows them, and at most kFiles in all.
// A file's reading is kept while it is unchanged.
namespace includedconfiguration {

inline constexpr int kIncludeDepth = 10;
inline constexpr qsizetype kFiles = 64;

// The entries of those files ("include\0key\nvalue\0") and the files they name (absolute). Listed at
// folder, as projectgit::run lists there; home places "~/".
// Throws WorkspaceError when a file cannot be listed or the bounds are passed, and Cancelled.
QCoro::Task<gitlisting::Parsed> beyond(gitlisting::Parsed listing, QString folder, QString home,
                                       CancellationToken cancellation = CancellationToken::none());

// Every kept reading dropped.
void clear();

}  // namespace includedconfiguration
