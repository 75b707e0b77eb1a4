/*
 * Follows the include files that a configuration listing names but did not read, level by level,
 * and returns what they add. beyond() resolves each path, has listed() read that single file
 * through git, and reshapes the output so that gitlisting::parse() finds further includes to
 * queue. An includeIf target is followed without testing its condition. Raw output is kept per
 * resolved file behind a mutex, which is released before git is awaited. The result holds just the
 * additional entries, so the caller still needs the listing it passed in.
 */
#include "projects/git/IncludedConfiguration.h"

#include "base/Errors.h"
#include "base/RawName.h"
#include "projects/git/ProjectGit.h"
#include "projects/git/ResolvedPath.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace includedconfiguration {

namespace {

// A file changed this shortly before it was read may change again within the same time stamp.
constexpr qint64 kSettledNs = 1'000'000'000;
constexpr qsizetype kKept = 64;

// The file's state goes with the output, so a lookup can tell whether the text still applies.
struct Kept {
    gitlisting::FileState state;
    QString output;
};

QMutex& mutex()
{
    static QMutex instance;
    return instance;
}

QHash<QString, Kept>& kept()
{
    static QHash<QString, Kept> files;
    return files;
}

// Links are followed. A pipe or device is refused, since reading one could block or go on without
// end.
bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::stat(rawname::encoded(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

WorkspaceError unread(const QString& path, const QString& why)
{
    return WorkspaceError(QStringLiteral("无法读取 Git 配置包含的文件 ") + path + QStringLiteral("：") + why);
}

// git's own reading of the one file source ("origin\0key\nvalue\0" entries), kept while it is unchanged.
QCoro::Task<QString> listed(QString source, QString folder, CancellationToken cancellation)
{
    // Taken before git reads, so that a change during the read shows up when it is compared again
    // afterwards.
    const gitlisting::FileState before = gitlisting::FileState::of(source);
    {
        // The inner block releases the lock before the co_await below. Held across it, the mutex
        // would block other callers for as long as git runs.
        QMutexLocker lock(&mutex());
        if (const auto it = kept().constFind(source); it != kept().constEnd() && it->state == before)
            co_return it->output;
    }
    const qint64 started = gitlisting::now();
    projectgit::Access access;
    // The confined git gets access to this one file, which fits --no-includes: nested includes are
    // left to beyond().
    access.readable = {source};
    const ProjectResult result = co_await projectgit::run(
        folder, {},
        {QStringLiteral("config"), QStringLiteral("--file"), source, QStringLiteral("--no-includes"), QStringLiteral("--list"),
         QStringLiteral("--show-origin"), QStringLiteral("-z")},
        projectgit::kListingTimeoutSeconds, projectgit::Output::apart, access, cancellation);
    // Cut output counts as a failure, because an include in the lost part would go unnoticed.
    // Failures are thrown and not stored.
    if (result.status != 0 || result.truncated)
        throw unread(source, QStringLiteral("退出码 ") + QString::number(result.status) + u'\n' + result.errors);
    const bool settled = before.present && gitlisting::FileState::of(source) == before &&
                         before.modified < started - kSettledNs && before.changed < started - kSettledNs;
    if (settled) {
        QMutexLocker lock(&mutex());
        // A full table is emptied as a whole, which costs no more than reading those files again.
        if (kept().size() >= kKept)
            kept().clear();
        kept().insert(source, {before, result.output});
    }
    co_return result.output;
}

void add(QStringList& list, const QString& path)
{
    if (!list.contains(path))
        list.append(path);
}

}  // namespace

QCoro::Task<gitlisting::Parsed> beyond(gitlisting::Parsed listing, QString folder, QString home, CancellationToken cancellation)
{
    gitlisting::Parsed out;
    // Starts with the files the listing already covered, so they are not read twice, and grows
    // with each path visited, which ends include cycles. Paths compare as spelled, so a cycle
    // through ever longer relative names is stopped by the depth limit.
    QStringList seen = listing.origins;
    struct Pending {
        QString path;
        int depth = 1;
    };
    QList<Pending> pending;
    for (const QString& path : std::as_const(listing.included))
        pending.append({path, 1});
    qsizetype files = 0;
    while (!pending.isEmpty()) {
        // Taking from the front visits the nearer files before the deeper ones. Files named by the
        // listing itself have depth 1.
        const Pending next = pending.takeFirst();
        if (seen.contains(next.path))
            continue;
        seen.append(next.path);
        // What is missing git passes over; what is not a regular file is read by no one here.
        const std::optional<QString> source = resolvedpath::of(next.path);
        if (!source || !isRegularFile(*source))
            continue;
        // Missing files were skipped above and do not count towards the limit on files.
        if (next.depth > kIncludeDepth || ++files > kFiles)
            throw unread(next.path, QStringLiteral("包含的层次或文件过多"));
        const QString output = co_await listed(*source, folder, cancellation);
        // Named as the including file named it: a relative include is taken from there, as git takes it.
        const QList<QStringView> pieces = QStringView(output).split(QChar(0));
        // There are two fields per entry here, so two entries split into five pieces with the last
        // one empty. An even number means an incomplete entry.
        if (pieces.size() % 2 != 1)
            throw unread(next.path, QStringLiteral("输出不完整"));
        QString entries;
        // Puts a fixed scope in front and replaces git's origin with the name used by the
        // including file, giving the three fields parse() expects.
        for (qsizetype i = 0; i + 1 < pieces.size(); i += 2)
            entries += QStringLiteral("include") + QChar(0) + QStringLiteral("file:") + next.path + QChar(0) + pieces[i + 1].toString() + QChar(0);
        const std::optional<gitlisting::Parsed> parsed = gitlisting::parse(entries, folder, home);
        if (!parsed)
            throw unread(next.path, QStringLiteral("输出不完整"));
        out.entries += parsed->entries;
        // One include that cannot be placed marks the whole result.
        out.placed = out.placed && parsed->placed;
        add(out.origins, next.path);
        for (const QString& path : parsed->included) {
            // Recorded before it is known whether the file exists, so absent targets appear in the
            // result too.
            add(out.included, path);
            pending.append({path, next.depth + 1});
        }
    }
    co_return out;
}

void clear()
{
    // Reads already under way are not stopped and may store their output afterwards.
    QMutexLocker lock(&mutex());
    kept().clear();
}

}  // namespace includedconfiguration
