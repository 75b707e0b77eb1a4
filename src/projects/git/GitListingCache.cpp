/*
 * Decides whether an earlier configuration listing can serve again, by comparing stat results of
 * the files it depends on with those recorded when it was made. A caller first asks reused(). On a
 * miss it records the states of fixedFiles() and the time from now(), runs git with arguments(),
 * and hands the output through parse() to keep(). The order matters, because keep() detects a
 * change during the run by comparing with states taken before it. The kept listings and the
 * counter are process-wide and guarded by one mutex, which the public functions take themselves.
 */
#include "projects/git/GitListingCache.h"

#include "platform/AppPaths.h"
#include "platform/ChildProcess.h"
#include "platform/GitCommand.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <time.h>

namespace gitlisting {

namespace {

// A file changed this shortly before a listing began may change again within the same time stamp.
constexpr qint64 kSettledNs = 1'000'000'000;
// Bounds the cost of a lookup as well as memory, since entries are searched one by one.
constexpr qsizetype kKept = 16;

struct Kept {
    Place place;
    QList<FileState> files;
    Parsed listing;
};

QMutex& mutex()
{
    static QMutex instance;
    return instance;
}

// Most recently used first, with at most one entry for a place. The reference may be used only
// while mutex() is held, and the same goes for count().
QList<Kept>& kept()
{
    static QList<Kept> list;
    return list;
}

qint64& count()
{
    static qint64 value = 0;
    return value;
}

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Drops empty paths, so an unset variable adds nothing, and keeps the order of first appearance.
void add(QStringList& list, const QString& path)
{
    if (!path.isEmpty() && !list.contains(path))
        list.append(path);
}

// Expects a key already in lower case. The condition of an includeIf stands between prefix and
// suffix, as in "includeif.gitdir:/w/.path".
bool isIncludeKey(const QString& key)
{
    return key == u"include.path" || (key.startsWith(u"includeif.") && key.endsWith(u".path"));
}

}  // namespace

QStringList arguments()
{
    return gitcommand::arguments({QStringLiteral("config"), QStringLiteral("--list"), QStringLiteral("--show-scope"),
                                  QStringLiteral("--show-origin"), QStringLiteral("-z")});
}

FileState FileState::of(const QString& path)
{
    // A failed stat leaves present false and the numbers zero, so two absences compare equal and a
    // file created later compares as changed.
    FileState state;
    state.path = path;
    struct stat status {};
    // Followed as git follows it.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return state;
    state.present = true;
    state.device = status.st_dev;
    state.inode = status.st_ino;
    state.size = status.st_size;
    state.modified = nanoseconds(status.st_mtim);
    // The change time also catches an edit after which the modification time was set back.
    state.changed = nanoseconds(status.st_ctim);
    return state;
}

QString configurationVariables()
{
    QString out;
    const ChildEnvironment environment = currentEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        // The zero after each pair keeps a value from running into the next name when the strings
        // are compared as part of a Place.
        if (it.key().startsWith(u"GIT_CONFIG"))
            out += it.key() + u'=' + it.value() + QChar(0);
    }
    return out;
}

QStringList fixedFiles(const Place& place)
{
    QStringList out;
    // The app's own view of the home, and the environment's, which the unconfined git gets.
    for (const QString& home : {apppaths::home(), qEnvironmentVariable("HOME")}) {
        if (!home.isEmpty())
            add(out, home + QStringLiteral("/.gitconfig"));
    }
    add(out, apppaths::configHome() + QStringLiteral("/git/config"));
    if (!place.confined)
        add(out, qEnvironmentVariable("GIT_CONFIG_GLOBAL"));
    // Both folders can be the same one, and add() then drops the second config.worktree.
    if (!place.commonDir.isEmpty()) {
        add(out, place.commonDir + QStringLiteral("/config"));
        add(out, place.commonDir + QStringLiteral("/config.worktree"));
    }
    if (!place.gitDir.isEmpty()) {
        add(out, place.gitDir + QStringLiteral("/config.worktree"));
        add(out, place.gitDir + QStringLiteral("/HEAD"));
    }
    return out;
}

std::optional<Parsed> parse(const QString& output, const QString& directory, const QString& home)
{
    // Scope, origin, then "key\nvalue" (or "key" alone), each ended by a zero.
    if (!output.isEmpty() && !output.endsWith(QChar(0)))
        return std::nullopt;
    const QList<QStringView> pieces = QStringView(output).split(QChar(0));
    // Two entries have six terminated fields and split into seven pieces, the last one empty, and
    // 7 % 3 is 1. Empty output splits into one piece and passes as a listing without entries.
    if (pieces.size() % 3 != 1)
        return std::nullopt;
    Parsed parsed;
    for (qsizetype i = 0; i + 2 < pieces.size(); i += 3) {
        const QStringView origin = pieces[i + 1];
        const QStringView entry = pieces[i + 2];
        parsed.entries += pieces[i].toString() + QChar(0) + entry.toString() + QChar(0);
        QString from;
        if (origin.startsWith(u"file:")) {
            from = origin.mid(5).toString();
            // Run in /w, the origin "file:.git/config" becomes /w/.git/config, so the later stat
            // does not depend on the app's own working folder.
            if (!from.startsWith(u'/'))
                from = directory + u'/' + from;
            add(parsed.origins, from);
        }
        const qsizetype newline = entry.indexOf(QLatin1Char('\n'));
        // A key without a value has no newline and gives -1, so it names no file. Its entry was
        // already added above.
        if (newline <= 0 || !isIncludeKey(entry.left(newline).toString().toLower()))
            continue;
        const QString value = entry.mid(newline + 1).toString();
        if (value.isEmpty())
            continue;
        // Only the tilde is cut: "~/x" with home /home/u gives /home/u/x.
        if (value.startsWith(QStringLiteral("~/"))) {
            add(parsed.included, home + value.mid(1));
        } else if (value.startsWith(u'~')) {
            // The entries stay usable for the command at hand; the flag just stops keep() from
            // storing them.
            parsed.placed = false;
        } else if (value.startsWith(u'/')) {
            add(parsed.included, value);
        } else {
            // Relative to the file that names it, whose origin is relative to where git runs.
            if (from.isEmpty()) {
                parsed.placed = false;
                continue;
            }
            // The slash stays in the prefix: /w/.git/config naming "../extra" gives
            // /w/.git/../extra, which stat resolves without any tidying here.
            const qsizetype slash = from.lastIndexOf(u'/');
            add(parsed.included, from.left(slash + 1) + value);
        }
    }
    return parsed;
}

std::optional<Parsed> reused(const Place& place)
{
    const QStringList fixed = fixedFiles(place);
    QMutexLocker lock(&mutex());
    QList<Kept>& list = kept();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!(list[i].place == place))
            continue;
        // The fixed files are worked out afresh, so if HOME has moved since, a path turns up that
        // was not recorded and the entry is refused.
        bool same = true;
        for (const QString& path : fixed) {
            bool held = false;
            for (const FileState& state : list[i].files)
                held = held || state.path == path;
            same = same && held;
        }
        for (const FileState& state : list[i].files)
            same = same && FileState::of(state.path) == state;
        // Returning at once is enough, as no second entry for this place can follow.
        if (!same) {
            list.removeAt(i);
            return std::nullopt;
        }
        // Moving a hit to the front makes the removal at the end of keep() drop the least recently
        // used place.
        list.move(i, 0);
        return list.front().listing;
    }
    return std::nullopt;
}

void keep(const Place& place, const Parsed& parsed, const QList<FileState>& before, qint64 startedNs)
{
    QStringList paths;
    for (const FileState& state : before)
        add(paths, state.path);
    // Included files are known only after the listing, so they have no earlier state to compare
    // with and rely on the time test below.
    for (const QString& path : parsed.included)
        add(paths, path);
    QList<FileState> files;
    bool settled = true;
    for (const QString& path : paths) {
        const FileState state = FileState::of(path);
        for (const FileState& earlier : before)
            settled = settled && (earlier.path != path || earlier == state);
        // With a listing begun at 10.0 s, a file changed at 9.2 s is refused because 9.2 is not
        // below 9.0. A change during the run fails in the same way.
        if (state.present)
            settled = settled && state.modified < startedNs - kSettledNs && state.changed < startedNs - kSettledNs;
        files.append(state);
    }
    QMutexLocker lock(&mutex());
    // Counted before the refusal below, so made() includes listings that were not stored.
    ++count();
    QList<Kept>& list = kept();
    // The older entry goes even when the new listing is refused.
    list.removeIf([&](const Kept& entry) { return entry.place == place; });
    if (!settled || !parsed.placed)
        return;
    list.prepend({place, files, parsed});
    while (list.size() > kKept)
        list.removeLast();
}

void clear()
{
    QMutexLocker lock(&mutex());
    kept().clear();
}

qint64 made()
{
    QMutexLocker lock(&mutex());
    return count();
}

qint64 now()
{
    // Must be the real-time clock, because keep() compares this value with file times.
    struct timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return nanoseconds(time);
}

}  // namespace gitlisting
