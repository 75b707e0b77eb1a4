/*
 * Runs git for a folder in steps that must keep their order: a Prepared view is built, the
 * configuration is listed or a kept listing reused, options are drawn from it, and only then does
 * the command start. run does this for one command, runTogether for a batch that can share one
 * runner session, and configuration stops after the listing. The list of listings under way is the
 * state shared between calls here, guarded by one mutex. Errors travel as exceptions, except that
 * Outcome stores them until take.
 */
#include "projects/git/ProjectGit.h"

#include "base/Errors.h"
#include "platform/AppPaths.h"
#include "platform/CommandSandbox.h"
#include "platform/GitCommand.h"
#include "projects/git/GitConfinement.h"
#include "projects/git/GitListingCache.h"
#include "projects/git/GitRunner.h"
#include "projects/git/GitSessions.h"
#include "projects/git/RepositoryLayout.h"
#include "projects/process/ConfinementProbe.h"
#include "projects/process/ProjectProcess.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <functional>
#include <memory>
#include <vector>

namespace projectgit {

namespace {

// What one call knows about its folder. listedOptions still adds userNamed to the view, so a
// command's confinement has to be built after it.
struct Prepared {
    gitconfinement::View view;
    bool confined = false;
};

// canonicalFilePath gives an empty string for a path that does not exist; the path then stays as
// it was given.
QString canonicalOr(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

QCoro::Task<Prepared> prepare(QString directory, Access access, CancellationToken cancellation)
{
    Prepared prepared;
    prepared.view.directory = canonicalOr(directory);
    prepared.view.project = access.project.isEmpty() ? prepared.view.directory : canonicalOr(access.project);
    // A refused repository throws here, ahead of the sandbox probe and the listing. A folder
    // without a repository leaves layout empty, which placeOf and listedOptions both allow for.
    prepared.view.layout = RepositoryLayout::find(prepared.view.directory);
    prepared.view.writesRepository = access.writesRepository;
    prepared.view.readable = access.readable;
    prepared.view.writable = access.writable;
    prepared.confined = co_await confinedcommand::available(cancellation);
    co_return prepared;
}

// prepared is held by reference across the await, so the caller has to keep it alive until the
// task ends. The callers here hold it in their own coroutine frame.
QCoro::Task<ProjectResult> start(const Prepared& prepared, QStringList arguments, double timeoutSeconds, Output output,
                                 CancellationToken cancellation)
{
    const QString git = gitcommand::executable();
    const QString& directory = prepared.view.directory;
    // Pathspecs of names that are not UTF-8 go to git with their own bytes.
    const bool apart = output == Output::apart;
    // Without confinement git is the program itself and no environment is passed. Otherwise the
    // sandbox is the program and git becomes part of its arguments, with the environment made for
    // it.
    if (!prepared.confined)
        co_return co_await ProjectProcess::runNaming(git, arguments, directory, timeoutSeconds, apart, std::nullopt,
                                                     cancellation);
    co_return co_await ProjectProcess::runNaming(commandsandbox::executable(),
                                                 gitconfinement::arguments(prepared.view, git, arguments), directory,
                                                 timeoutSeconds, apart, gitconfinement::environment(), cancellation);
}

// The key under which a listing is kept and waited for. Access's readable, writable and
// writesRepository are left out, so a staging command and a reading one in the same place share a
// listing.
gitlisting::Place placeOf(const Prepared& prepared)
{
    gitlisting::Place place;
    place.confined = prepared.confined;
    place.directory = prepared.view.directory;
    place.project = prepared.view.project;
    // A confined git gets gitconfinement::environment() instead, so these variables tell places
    // apart only for unconfined runs.
    if (!prepared.confined)
        place.variables = gitlisting::configurationVariables();
    if (prepared.view.layout) {
        place.top = prepared.view.layout->top;
        place.gitDir = prepared.view.layout->gitDir;
        place.commonDir = prepared.view.layout->commonDir;
    }
    return place;
}

// The listings being made now: a command for the same place waits for that one rather than list again.
struct Listing {
    gitlisting::Place place;
    std::shared_ptr<QPromise<void>> done;
};

// Guards listings(). It is held only for short list work and never across a co_await.
QMutex& listingsMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<Listing>& listings()
{
    static QList<Listing> list;
    return list;
}

// Ours for place, unless another is being made: then its end to wait for.
std::optional<QFuture<void>> claim(const gitlisting::Place& place, std::shared_ptr<QPromise<void>>& ours)
{
    // Search and append happen under one lock, so two commands arriving together for the same
    // place cannot both find it free.
    QMutexLocker lock(&listingsMutex());
    for (const Listing& going : listings()) {
        if (going.place == place)
            return going.done->future();
    }
    ours = std::make_shared<QPromise<void>>();
    ours->start();
    listings().append({place, ours});
    return std::nullopt;
}

// Ends a claim however listing() leaves, by return or by exception, so waiters are never left
// hanging. Being destroyed at the end of listing(), it wakes them after gitlisting::keep has run.
// ours is null for a command that waited on another's listing, and then there is nothing to end.
struct Release {
    std::shared_ptr<QPromise<void>> ours;
    ~Release()
    {
        if (!ours)
            return;
        QMutexLocker lock(&listingsMutex());
        // Removed and finished under the same lock, so claim never hands out a listing that has
        // already ended.
        listings().removeIf([&](const Listing& going) { return going.done == ours; });
        ours->finish();
    }
};

// Runs a listing in the reading view it is given.
using ListingRun = std::function<QCoro::Task<ProjectResult>(const Prepared& reading)>;

// The listing made in the same view as the command, or the one kept while its files are unchanged.
QCoro::Task<gitlisting::Parsed> listing(const Prepared& prepared, CancellationToken cancellation, const ListingRun& runListing)
{
    const gitlisting::Place place = placeOf(prepared);
    if (std::optional<gitlisting::Parsed> kept = gitlisting::reused(place))
        co_return *kept;
    Release release;
    if (std::optional<QFuture<void>> other = claim(place, release.ours)) {
        co_await *other;
        // Checked again now; made afresh when it was not kept.
        if (std::optional<gitlisting::Parsed> kept = gitlisting::reused(place))
            co_return *kept;
    }
    // The files' states are taken before git reads them. Taken afterwards, a file changed during
    // the listing would be recorded with its new state beside its old content.
    QList<gitlisting::FileState> before;
    for (const QString& path : gitlisting::fixedFiles(place))
        before.append(gitlisting::FileState::of(path));
    const qint64 started = gitlisting::now();
    // The listing is shared by commands with different access, so it runs on a copy without any
    // write access, while the command's own view stays as it was.
    Prepared reading = prepared;
    reading.view.writesRepository = false;
    reading.view.writable.clear();
    const ProjectResult listed =
        runListing ? co_await runListing(reading)
                   : co_await start(reading, gitlisting::arguments(), kListingTimeoutSeconds, Output::apart, cancellation);
    if (listed.status != 0)
        throw WorkspaceError(QStringLiteral("git config 执行失败\n退出码 ") + QString::number(listed.status) +
                             QLatin1Char('\n') + listed.errors);
    // A truncated output counts as unreadable, since a cut listing could lack an entry that has to
    // be switched off.
    const QString home = apppaths::home();
    const std::optional<gitlisting::Parsed> parsed =
        listed.truncated ? std::nullopt : gitlisting::parse(listed.output, place.directory, home);
    // The options are worked out here only as a test; listedOptions derives them again from the
    // entries. A listing that fails it is thrown out before it can be kept.
    if (!parsed || !gitcommand::repositoryOptions(parsed->entries))
        throw WorkspaceError(QStringLiteral("无法停用仓库配置里的过滤程序，未运行 Git。"));
    // An unconfined git resolves "~/" in its own environment's home.
    gitlisting::Parsed kept = *parsed;
    // This can only turn placed off, never on: with HOME at /a and the app's home at /b, an
    // unconfined listing is kept as not placed.
    kept.placed = kept.placed && (prepared.confined || qEnvironmentVariable("HOME") == home);
    gitlisting::keep(place, kept, before, started);
    co_return *parsed;
}

// The options that follow from the listing; the work trees it names are checked against the layout found now.
QCoro::Task<QStringList> listedOptions(Prepared& prepared, CancellationToken cancellation,
                                       const ListingRun& runListing = {})
{
    // Kept and fresh listings take the same path from here, so the work tree checks are repeated
    // for each command.
    const QString entries = (co_await listing(prepared, cancellation, runListing)).entries;
    const std::optional<QStringList> options = gitcommand::repositoryOptions(entries);
    if (!options)
        throw WorkspaceError(QStringLiteral("无法停用仓库配置里的过滤程序，未运行 Git。"));
    for (const QString& workTree : gitcommand::workTrees(entries)) {
        if (!prepared.view.layout)
            throw RepositoryOutside(workTree);
        prepared.view.layout->checkWorkTree(workTree);
    }
    // What the user's own configuration names, at the place git looks ("~/" is the home).
    for (const QString& file : gitcommand::userFiles(entries)) {
        // mid(1) drops only the tilde: with the home /home/u, "~/x" becomes /home/u/x. A name that
        // starts with neither "~/" nor "/" is not added to the view.
        if (file.startsWith(QStringLiteral("~/")))
            prepared.view.userNamed.append(apppaths::home() + file.mid(1));
        else if (file.startsWith(u'/'))
            prepared.view.userNamed.append(file);
    }
    co_return *options;
}

}  // namespace

QCoro::Task<ProjectResult> run(QString folder, QStringList options, QStringList subcommand, double timeoutSeconds,
                               Output output, Access access, CancellationToken cancellation)
{
    Prepared prepared = co_await prepare(std::move(folder), std::move(access), cancellation);
    // Has to come before start, because it also fills prepared.view.userNamed, which the command's
    // confinement is built from.
    const QStringList repository = co_await listedOptions(prepared, cancellation);
    co_return co_await start(prepared, gitcommand::arguments(repository + options, subcommand), timeoutSeconds, output,
                             cancellation);
}

QCoro::Task<Configuration> configuration(QString folder, CancellationToken cancellation)
{
    const Prepared prepared = co_await prepare(std::move(folder), {}, cancellation);
    Configuration out;
    // The empty ListingRun sends the listing through start, in a process of its own.
    out.listing = co_await listing(prepared, cancellation, {});
    out.layout = prepared.view.layout;
    co_return out;
}

QCoro::Task<QList<Outcome>> runTogether(QString folder, QList<Command> commands, CancellationToken cancellation,
                                        QString project)
{
    // Sized before anything can throw, so the catch below finds one outcome per command to fill.
    QList<Outcome> outcomes(commands.size());
    try {
        Access access;
        access.project = std::move(project);
        Prepared prepared = co_await prepare(std::move(folder), std::move(access), cancellation);
        // Empty when there is no confinement, and that emptiness selects the separate runs below.
        const QString runner = prepared.confined ? gitrunner::program() : QString();
        // One confinement for the listing, when one is made, and the commands: the one the last view
        // left open when it would be the same, else a new one.
        std::unique_ptr<gitrunner::Session> session;
        QStringList confined;
        gitsessions::BoundState bound;
        const ChildEnvironment environment = gitconfinement::environment();
        // Sets confined, bound and session together, since gitsessions::keep later needs all three
        // to describe the same confinement. The view is taken by value because the runner is added
        // to it.
        const auto open = [&](gitconfinement::View view) {
            // The runner is shown read-only where it is, and is the confinement's first process: its end
            // ends every process left inside.
            view.readable.append(runner);
            confined = QStringList{QStringLiteral("--as-pid-1")} +
                       gitconfinement::arguments(view, runner, gitrunner::arguments(gitcommand::executable()));
            session = gitsessions::take(confined, environment, bound);
            if (session)
                return;
            bound = gitsessions::boundNow(confined);
            session = std::make_unique<gitrunner::Session>();
            session->start(commandsandbox::executable(), confined, view.directory, environment);
        };
        // listing calls this only when it has to list anew. With a kept listing it is not called,
        // and session is still null after listedOptions.
        ListingRun listInSession;
        if (!runner.isEmpty()) {
            listInSession = [&](const Prepared& reading) -> QCoro::Task<ProjectResult> {
                open(reading.view);
                // A batch of one; take throws the run's error again, so it leaves listing as it
                // would from start.
                const QList<Outcome> listed =
                    co_await session->run({{gitlisting::arguments(), kListingTimeoutSeconds}}, cancellation);
                co_return listed.front().take();
            };
        }
        // Access carries only the project here, so the listing's view equals the commands' view
        // until userNamed gains a file. That is why a session opened for the listing can serve the
        // batch too.
        const QStringList repository = co_await listedOptions(prepared, cancellation, listInSession);
        QList<gitrunner::Command> batch;
        for (const Command& command : commands)
            batch.append({gitcommand::arguments(repository + command.options, command.subcommand), command.timeoutSeconds});
        // A QCoro task starts when it is called, so the first loop sets every command going and
        // the second collects them in the order given. outcome catches what each throws, so one
        // failure does not stop the collecting.
        if (runner.isEmpty()) {
            std::vector<QCoro::Task<Outcome>> runs;
            for (const gitrunner::Command& command : batch)
                runs.push_back(outcome(start(prepared, command.arguments, command.timeoutSeconds, Output::apart, cancellation)));
            for (size_t i = 0; i < runs.size(); ++i)
                outcomes[qsizetype(i)] = co_await std::move(runs[i]);
            co_return outcomes;
        }
        // The listing's confinement showed none of the files the listing names.
        if (!session || !session->isOpen() || !prepared.view.userNamed.isEmpty())
            open(prepared.view);
        outcomes = co_await session->run(batch, cancellation);
        // Reached only when the batch returned. If run throws, session is destroyed on the way out
        // and not kept.
        gitsessions::keep(confined, environment, bound, std::move(session));
        co_return outcomes;
    } catch (...) {
        for (Outcome& outcome : outcomes)
            outcome.error = std::current_exception();
    }
    co_return outcomes;
}

// One of the two members must be set, as outcome leaves it. The result is copied, so it can be
// taken more than once.
ProjectResult Outcome::take() const
{
    if (error)
        std::rethrow_exception(error);
    return *result;
}

// Catches everything, Cancelled included, so a cancellation shows only when the outcome is taken.
QCoro::Task<Outcome> outcome(QCoro::Task<ProjectResult> run)
{
    Outcome out;
    try {
        out.result = co_await std::move(run);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

}  // namespace projectgit
