#pragma once

#include "base/CancellationToken.h"
#include "projects/git/GitListingCache.h"
#include "projects/git/RepositoryLayout.h"
#include "projects/process/ProjectResult.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

// The app's own git runs in a folder. The folder's repository is taken only as
// RepositoryLayout accepts it (else RepositoryOutside is thrown and no git
// runs). Where bubblewrap works, the configuration listing and the command
// run in one confinement that shows the folder, its repository folders and
// the user's git config files read-only, no network, no home and a minimal
// environment: a program that a configuration swapped in after the listing
// names finds nothing to read or write there. The listing still switches off
// the drivers it names (gitcommand::repositoryOptions), and a core.worktree
// naming another folder than the work tree is refused. The listing is kept
// for the next command in the same place while the files it came from are
// unchanged (gitlisting), and made once for the commands that need it at once.
namespace projectgit {

inline constexpr double kListingTimeoutSeconds = 10;

// What a run touches beside reading the folder and its repository.
struct Access {
    // The project folder, when git runs above it (at a larger work tree's top): only it is shown of the work tree.
    QString project;
    // The repository folders become writable: the index and the objects (staging).
    bool writesRepository = false;
    // Files a command names outside them (a patch), shown read-only.
    QStringList readable;
    // Folders a command fills (a new worktree), shown writable.
    QStringList writable;
};

// How a run's output comes back.
enum class Output { apart, merged };

// One run of gitcommand::arguments(repository options + options, subcommand)
// in folder; a file name in the arguments is given as rawname keeps it, with
// its own bytes. Throws RepositoryOutside, WorkspaceError when the listing
// fails or cannot be made safe, Cancelled, and what ProjectProcess throws.
QCoro::Task<ProjectResult> run(QString folder, QStringList options, QStringList subcommand, double timeoutSeconds,
                               Output output = Output::apart, Access access = {},
                               CancellationToken cancellation = CancellationToken::none());

// The configuration git uses in folder, listed as run() lists it before a command (in the same confinement,
// include and includeIf entries followed as git follows them, kept while its files are unchanged), and the
// repository found there. Throws RepositoryOutside, WorkspaceError when the listing fails or cannot be made
// safe, and Cancelled.
struct Configuration {
    gitlisting::Parsed listing;
    std::optional<RepositoryLayout> layout;
};
QCoro::Task<Configuration> configuration(QString folder, CancellationToken cancellation = CancellationToken::none());

// A run's result or what it threw, so that several runs go at once and are taken in order.
struct Outcome {
    std::optional<ProjectResult> result;
    std::exception_ptr error;

    // The result, or what the run threw, thrown again.
    ProjectResult take() const;
};
QCoro::Task<Outcome> outcome(QCoro::Task<ProjectResult> run);

// One of the reading commands a view runs together.
struct Command {
    QStringList options;
    QStringList subcommand;
    double timeoutSeconds = 0;
};

// The commands as run() would run each with Output::apart and no access beyond reading, side by side, from one
// listing; where bubblewrap works all of them in one confinement (gitrunner). Each outcome is the command's own:
// a failing command leaves the others' results, and what the listing or the confinement threw is every outcome's.
// project, when given, is Access::project: git runs in folder (a larger work tree's top) showing only it.
QCoro::Task<QList<Outcome>> runTogether(QString folder, QList<Command> commands,
                                        CancellationToken cancellation = CancellationToken::none(),
                                        QString project = QString());

}  // namespace projectgit
