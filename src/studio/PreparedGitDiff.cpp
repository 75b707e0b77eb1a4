#include "studio/PreparedGitDiff.h"

#include "base/Async.h"
#include "platform/AppPaths.h"
#include "platform/GitCommand.h"
#include "platform/TreeWatch.h"
#include "projects/git/GitListingCache.h"
#include "projects/git/ProjectGit.h"
#include "review/GitReviewRepository.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QPromise>
#include <memory>
#include <optional>

namespace preparedgitdiff {

namespace {

constexpr int kMostFolders = 4096;
constexpr qsizetype kMostKept = 2;
// A file changed this shortly before its look may change again within the same file time.
constexpr qint64 kSettledNs = 1'000'000'000;
// One folder's texts are begun at most this often: a tree that keeps changing is made at the send.
constexpr qint64 kGapMs = 2000;
// A text asked for this shortly before is made again on its own once a change settles, so the send finds it ready.
constexpr qint64 kWantedMs = 60000;
constexpr int kSettleMs = 300;

struct Entry {
    QString folder;
    std::shared_ptr<QPromise<void>> making = std::make_shared<QPromise<void>>();
    std::unique_ptr<TreeWatch> watch;
    QString listing;
    QList<gitlisting::FileState> files;
    std::optional<QString> text;
    QElapsedTimer begun;

    bool made() const { return making->future().isFinished(); }
};

std::vector<std::shared_ptr<Entry>>& entries()
{
    static std::vector<std::shared_ptr<Entry>> list;
    return list;
}

// When each folder's text was last asked for.
QHash<QString, QElapsedTimer>& asked()
{
    static QHash<QString, QElapsedTimer> times;
    return times;
}

void begin(const QString& folder, Make make);

qint64 g_made = 0;
qint64 g_taken = 0;

std::shared_ptr<Entry> find(const QString& folder)
{
    for (const std::shared_ptr<Entry>& entry : entries()) {
        if (entry->folder == folder)
            return entry;
    }
    return nullptr;
}

void drop(const std::shared_ptr<Entry>& entry)
{
    std::erase(entries(), entry);
}

// The folders below folder git ignores whole, as it lists them now; nullopt when it cannot say.
QCoro::Task<std::optional<QStringList>> ignoredFolders(QString folder, QString canonical)
{
    const QList<projectgit::Outcome> done = co_await projectgit::runTogether(
        folder, {{GitReviewRepository::commonPrefix(),
                  {QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--others"), QStringLiteral("--ignored"),
                   QStringLiteral("--exclude-standard"), QStringLiteral("--directory"), QStringLiteral("--")},
                  GitReviewRepository::kTimeoutSeconds}});
    const ProjectResult result = done.front().take();
    if (result.status != 0 || result.truncated)
        co_return std::nullopt;
    QStringList out;
    for (const QString& path : result.output.split(QChar(u'\0'), Qt::SkipEmptyParts)) {
        if (path.endsWith(u'/'))
            out.append(canonical + u'/' + path.chopped(1));
    }
    co_return out;
}

// The user's files git reads beside its configuration: the ignore and attribute files.
QStringList userFiles(const QString& listing)
{
    const QString config = apppaths::configHome() + QStringLiteral("/git/");
    QStringList out{config + QStringLiteral("ignore"), config + QStringLiteral("attributes"),
                    QStringLiteral("/etc/gitattributes")};
    for (const QString& file : gitcommand::userFiles(listing)) {
        if (file.startsWith(QStringLiteral("~/")))
            out.append(apppaths::home() + file.mid(1));
        else
            out.append(file);
    }
    return out;
}

// What the watch covers of the folder and its repository.
TreeWatch::Folders watchedFolders(const QString& folder, const RepositoryLayout& layout, const QStringList& ignored)
{
    TreeWatch::Folders folders;
    folders.trees = {folder, layout.commonDir + QStringLiteral("/refs")};
    folders.skipped = ignored;
    folders.skipped << layout.top + QStringLiteral("/.git") << layout.gitDir << layout.commonDir;
    // A repository inside: its changes are its own.
    folders.refused = {QStringLiteral(".git")};
    // The ignore and attribute files on the way down from the top.
    QString above = folder;
    while (above.size() > layout.top.size() && above.startsWith(layout.top + u'/')) {
        above = QFileInfo(above).path();
        folders.single.append(above);
    }
    folders.single << layout.gitDir << layout.commonDir << layout.commonDir + QStringLiteral("/info");
    return folders;
}

// Makes a changed text again while it is wanted, once the change settled and the last one is made.
void again(std::weak_ptr<Entry> stale, Make make)
{
    const std::shared_ptr<Entry> entry = stale.lock();
    if (!entry)
        return;
    const qint64 wait = std::max<qint64>(kSettleMs, kGapMs - entry->begun.elapsed() + 50);
    QTimer::singleShot(int(wait), [stale, make] {
        const std::shared_ptr<Entry> entry = stale.lock();
        const auto wanted = asked().constFind(entry ? entry->folder : QString());
        if (!entry || wanted == asked().constEnd() || wanted->elapsed() > kWantedMs)
            return;
        if (!entry->made()) {
            again(stale, make);
            return;
        }
        begin(entry->folder, make);
    });
}

QCoro::Task<> makeAhead(std::shared_ptr<Entry> entry, Make make)
{
    try {
        const qint64 started = gitlisting::now();
        const projectgit::Configuration configuration = co_await projectgit::configuration(entry->folder);
        const QString folder = QFileInfo(entry->folder).canonicalFilePath();
        std::optional<QStringList> ignored;
        if (configuration.layout && !folder.isEmpty())
            ignored = co_await ignoredFolders(entry->folder, folder);
        bool settled = true;
        for (const QString& path : userFiles(configuration.listing.entries)) {
            entry->files.append(gitlisting::FileState::of(path));
            const gitlisting::FileState& state = entry->files.back();
            settled = settled && (!state.present || std::max(state.modified, state.changed) < started - kSettledNs);
        }
        if (ignored && settled) {
            // Every folder of the tree is read: off the main thread.
            const std::shared_ptr<TreeWatch::Watches> watches = co_await QtConcurrent::run(
                [folders = watchedFolders(folder, *configuration.layout, *ignored)] {
                    return TreeWatch::watch(folders, kMostFolders, KernelWatches::Pool::projects);
                });
            if (watches)
                entry->watch = std::make_unique<TreeWatch>(watches);
        }
        if (entry->watch)
            QObject::connect(entry->watch.get(), &TreeWatch::changed, [stale = std::weak_ptr<Entry>(entry), make] {
                again(stale, make);
            });
        if (entry->watch) {
            entry->listing = configuration.listing.entries;
            QString text = co_await make(entry->folder, CancellationToken::none());
            // What git ignored when the watch began is what it ignores now.
            if (co_await ignoredFolders(entry->folder, folder) == ignored) {
                entry->text = std::move(text);
                ++g_made;
            }
        }
    } catch (...) {
        entry->text.reset();
    }
    entry->making->finish();
}

bool filesUnchanged(const Entry& entry)
{
    for (const gitlisting::FileState& state : entry.files) {
        if (gitlisting::FileState::of(state.path) != state)
            return false;
    }
    return true;
}

// Whether what the entry's text came from is as it was, the configuration as git lists it now.
QCoro::Task<bool> unchanged(std::shared_ptr<Entry> entry)
{
    if (!entry->text || !entry->watch || !entry->watch->unchanged() || !filesUnchanged(*entry))
        co_return false;
    try {
        const projectgit::Configuration configuration = co_await projectgit::configuration(entry->folder);
        co_return configuration.listing.entries == entry->listing && entry->watch->unchanged();
    } catch (...) {
        co_return false;
    }
}

void begin(const QString& folder, Make make)
{
    if (const std::shared_ptr<Entry> kept = find(folder)) {
        if (!kept->made() || kept->begun.elapsed() < kGapMs ||
            (kept->text && kept->watch->unchanged() && filesUnchanged(*kept)))
            return;
        drop(kept);
    }
    auto entry = std::make_shared<Entry>();
    entry->folder = folder;
    entry->begun.start();
    entry->making->start();
    entries().insert(entries().begin(), entry);
    while (qsizetype(entries().size()) > kMostKept)
        entries().pop_back();
    async::launch(makeAhead(entry, std::move(make)));
}

}  // namespace

void prepare(QString folder, Make make)
{
    asked()[folder].start();
    begin(folder, std::move(make));
}

QCoro::Task<QString> text(QString folder, Make make, CancellationToken cancellation)
{
    if (const std::shared_ptr<Entry> entry = find(folder)) {
        if (!entry->made())
            co_await entry->making->future();
        cancellation.throwIfCancelled();
        if (co_await unchanged(entry)) {
            ++g_taken;
            // A copy: what a coroutine returns is moved from.
            QString kept = *entry->text;
            co_return kept;
        }
    }
    co_return co_await make(std::move(folder), std::move(cancellation));
}

void clear()
{
    entries().clear();
    asked().clear();
}

qint64 made()
{
    return g_made;
}

qint64 taken()
{
    return g_taken;
}

}  // namespace preparedgitdiff
