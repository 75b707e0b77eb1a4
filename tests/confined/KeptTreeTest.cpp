// The kept scan of a folder, brought up to date from the kernel's watch, after
// each step of a row judged against a full scan of the same tree taken right
// after it: the same folders, entries, sensitive entries, HEADs and count.
// Each step also says whether the kept scan could take it in or had to scan
// the whole tree again.
#include "projects/ProjectFixtures.h"
#include "support/OrdinaryUser.h"

#include "confined/ConfinedTree.h"
#include "confined/KeptTree.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace projecttest;

namespace {

// Far more than a row ever makes, so the limit does not end a scan here. The kept and the full
// scan get the same one.
constexpr qsizetype kLimit = 100000;

// The project and, beside it on the same file system, a folder outside it.
class KeptTreeFolders {
public:
    // Both folders lie under one temporary folder because rename works only within a file system:
    // a move between them is then a single rename that keeps the inode, not a copy and a removal.
    KeptTreeFolders()
    {
        m_root = QDir(m_folder.path()).canonicalPath();
        QDir().mkpath(project());
        QDir().mkpath(outside());
    }
    QString project() const { return m_root + QStringLiteral("/project"); }
    QString outside() const { return m_root + QStringLiteral("/outside"); }
    // relative to the project; "../outside/..." lies outside it.
    QString at(const QString& relative) const { return project() + u'/' + relative; }

    // Makes the parent folders as needed and overwrites a file that is already there. A failed
    // ASSERT returns from this helper alone, so the step calling it goes on; the test looks for
    // the failure after the step.
    void put(const QString& relative, const QByteArray& bytes = "x\n") const
    {
        QDir().mkpath(QFileInfo(at(relative)).path());
        QFile file(at(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relative.toStdString();
        file.write(bytes);
    }
    // A rename leaves the moved folder's inode and everything below it untouched; only the two
    // parent folders see names change.
    void mv(const QString& from, const QString& to) const
    {
        ASSERT_EQ(std::rename(qPrintable(at(from)), qPrintable(at(to))), 0) << from.toStdString() << " " << to.toStdString();
    }
    void rm(const QString& relative) const
    {
        // isDir follows links, so a link to a folder counts as one. Without the second check,
        // removing the link at src/lib would go on into outside/other instead of taking away the
        // link alone.
        const QFileInfo info(at(relative));
        if (info.isDir() && !info.isSymLink())
            ASSERT_TRUE(QDir(at(relative)).removeRecursively()) << relative.toStdString();
        else
            ASSERT_TRUE(QFile::remove(at(relative))) << relative.toStdString();
    }
    void mkdir(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(at(relative))) << relative.toStdString(); }
    void ln(const QString& target, const QString& relative) const
    {
        // The target is stored as given. A relative one would be resolved from the folder the link
        // lies in, not from the project, which is why the row using this passes an absolute path.
        ASSERT_EQ(::symlink(qPrintable(target), qPrintable(at(relative))), 0) << relative.toStdString();
    }
    // An empty name gives the path "project/", that is the project folder itself. The last row
    // uses this: a mode change on the top folder calls for a full scan, while one on src/lib is
    // taken in.
    void chmod(const QString& relative, mode_t mode) const { ASSERT_EQ(::chmod(qPrintable(at(relative)), mode), 0); }
    // The project moved away and an empty one made at its path.
    void replaceProject() const
    {
        // The old project lives on as project.old with its inode, and the path now leads to a new
        // folder. Whatever is tied to the old inode no longer tells of the project.
        ASSERT_EQ(std::rename(qPrintable(project()), qPrintable(m_root + QStringLiteral("/project.old"))), 0);
        ASSERT_TRUE(QDir().mkpath(project()));
    }

private:
    Folder m_folder;
    QString m_root;
};

// Size and both times are part of the text, so a file rewritten in place under the same inode
// still shows when the kept scan holds stale data. Nanoseconds are padded to nine digits: 5
// becomes .000000005.
std::string identity(const FileIdentity& file)
{
    char text[160];
    std::snprintf(text, sizeof text, " %o %lu:%lu %ld %ld.%09ld %ld.%09ld", unsigned(file.type), (unsigned long)file.device,
                  (unsigned long)file.inode, long(file.size), long(file.modified.tv_sec), file.modified.tv_nsec, long(file.changed.tv_sec),
                  file.changed.tv_nsec);
    return text;
}

// Everything a scan tells, one line each, in order.
std::vector<std::string> told(const ConfinedTree& tree)
{
    // The count goes first and stays there; the sort starts after it.
    std::vector<std::string> lines{"count " + std::to_string(tree.count())};
    for (const ConfinedTree::Entry& entry : tree.entries())
        lines.push_back("sensitive " + entry.path.toStdString() + " " + std::to_string(int(entry.kind)));
    for (auto it = tree.folders().cbegin(); it != tree.folders().cend(); ++it)
        lines.push_back("folder " + it.key().toStdString() + " " + std::to_string(it->device) + ":" + std::to_string(it->inode));
    const QHash<QByteArray, FileIdentity> files = tree.files();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        lines.push_back("file " + it.key().toStdString() + identity(*it));
    for (auto it = tree.heads().cbegin(); it != tree.heads().cend(); ++it)
        lines.push_back("head " + it.key().toStdString() + " " + it->toStdString());
    // The hashes give their keys in no fixed order, so two equal scans could list them
    // differently. Sorted, the lines can be compared as vectors, and a failure shows which line
    // differs.
    std::sort(lines.begin() + 1, lines.end());
    return lines;
}

// The kept scan now against a full one; whether it was taken from the kept one.
bool keptAsAFullScan(const QString& project, const std::string& step)
{
    // Nothing may change the tree between these two scans, or they would differ for that reason
    // alone. The kept scan also becomes the base for the next step.
    const std::optional<ConfinedTree> kept = KeptTree::scan({project}, kLimit);
    const std::optional<ConfinedTree> full = ConfinedTree::scan({project}, kLimit);
    // Both scans failing counts as agreement here and leaves nothing to compare, so callers first
    // make sure that the project can be scanned at all.
    EXPECT_EQ(kept.has_value(), full.has_value()) << step;
    if (kept && full)
        EXPECT_EQ(told(*kept), told(*full)) << step;
    return KeptTree::lastWasKept({project});
}

// A folder held open across steps, as a process working in it holds it.
int heldOpen = -1;

// A change to the tree, made in full before the next scan: everything one step does reaches the
// kept scan at once.
struct Step {
    const char* what;
    std::function<void(const KeptTreeFolders&)> change;
    bool kept;  // taken in by the kept scan, not by a full one
};

// Steps run in order on the same folders, so each one starts from what the one before it left.
struct StepsRow {
    const char* name;
    std::vector<Step> steps;
    friend void PrintTo(const StepsRow& row, std::ostream* out) { *out << row.name; }
};

class KeptTreeSteps : public testing::TestWithParam<StepsRow> {
protected:
    void SetUp() override
    {
        // The kept scans belong to no object of the test and would outlive it. Forgetting them
        // here and in TearDown has each row begin with a first scan of its own.
        KeptTree::forget();
        folders.put(QStringLiteral("src/a.py"));
        folders.put(QStringLiteral("src/lib/b.py"));
        folders.put(QStringLiteral("src/lib/deep/c.py"));
        // Sensitive entries and a repository lie at several depths below src/lib, so moving or
        // removing that one folder must carry or drop all of them.
        folders.put(QStringLiteral("src/lib/deep/.env"), "TOKEN=1\n");
        folders.put(QStringLiteral("src/lib/sub/.git/HEAD"), "ref: refs/heads/main\n");
        folders.put(QStringLiteral("src/lib/sub/d.py"));
        folders.put(QStringLiteral("docs/readme.md"));
        folders.put(QStringLiteral(".git/HEAD"), "ref: refs/heads/main\n");
        folders.put(QStringLiteral("../outside/other/x.py"));
        // This secret lies outside the project and must appear only once its folder is moved in,
        // not when a link leads to it.
        folders.put(QStringLiteral("../outside/other/.ssh/id_ed25519"), "KEY\n");
        folders.put(QStringLiteral("../outside/other/inner/y.py"));
    }
    void TearDown() override { KeptTree::forget(); }

    KeptTreeFolders folders;
};

// Each step gives its text for failures, the change, and whether the kept scan must take it in
// (true) or a full scan is expected (false).
const StepsRow kStepsRows[] = {
    {"AFolderRemoved", {{"rm -rf src/lib", [](const auto& f) { f.rm(QStringLiteral("src/lib")); }, true},
                        {"a file beside it", [](const auto& f) { f.put(QStringLiteral("src/e.py")); }, true}}},
    {"AFolderRemovedDeepInside", {{"rm -rf src/lib/deep", [](const auto& f) { f.rm(QStringLiteral("src/lib/deep")); }, true}}},
    {"AFolderRemovedWhileWrittenIn",
     {{"write in it, then rm -rf it",
       [](const auto& f) {
           // By the next scan, the folders written in are gone, so what was noted about them leads
           // to paths that no longer exist.
           f.put(QStringLiteral("src/lib/deep/new.py"));
           f.put(QStringLiteral("src/lib/.env.local"));
           f.rm(QStringLiteral("src/lib"));
       },
       true}}},
    {"AFolderRemovedWhileAProcessHoldsItOpen",
     {{"rm -rf src/lib, src/lib/deep open",
       [](const auto& f) {
           // An open descriptor keeps the removed folder's inode alive until the next step closes
           // it. The path must be gone from the scan already, and a folder made there later is a
           // different one.
           heldOpen = ::open(qPrintable(f.at(QStringLiteral("src/lib/deep"))), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
           ASSERT_GE(heldOpen, 0);
           f.rm(QStringLiteral("src/lib"));
       },
       true},
      {"closed", [](const auto&) { ::close(std::exchange(heldOpen, -1)); }, true},
      {"made again", [](const auto& f) { f.put(QStringLiteral("src/lib/deep/.env"), "T=14\n"); }, true}}},
    {"AFolderMovedInside",
     {{"mv src/lib docs/lib", [](const auto& f) { f.mv(QStringLiteral("src/lib"), QStringLiteral("docs/lib")); }, true},
      {"a secret in a folder of its new place", [](const auto& f) { f.put(QStringLiteral("docs/lib/deep/.env.local"), "T=2\n"); }, true},
      {"a file of it removed", [](const auto& f) { f.rm(QStringLiteral("docs/lib/b.py")); }, true},
      {"moved back", [](const auto& f) { f.mv(QStringLiteral("docs/lib"), QStringLiteral("src/lib")); }, true},
      {"written at its first place again", [](const auto& f) { f.put(QStringLiteral("src/lib/deep/c.py"), "y\n"); }, true}}},
    {"AFolderMovedTwiceBeforeTheNextScan",
     {{"mv src/lib src/x; mv src/x docs/y",
       [](const auto& f) {
           // No scan ever sees src/x: what was recorded under src/lib must end up under docs/y
           // although the middle name is gone by then.
           f.mv(QStringLiteral("src/lib"), QStringLiteral("src/x"));
           f.mv(QStringLiteral("src/x"), QStringLiteral("docs/y"));
       },
       true}}},
    {"AFolderHoldingAllMoved", {{"mv src docs/src", [](const auto& f) { f.mv(QStringLiteral("src"), QStringLiteral("docs/src")); }, true}}},
    {"AFolderMovedAwayAndBack",
     {{"mv src/lib outside", [](const auto& f) { f.mv(QStringLiteral("src/lib"), QStringLiteral("../outside/lib")); }, true},
      {"written in outside", [](const auto& f) { f.put(QStringLiteral("../outside/lib/deep/.env.prod"), "T=3\n"); }, true},
      {"moved back in", [](const auto& f) { f.mv(QStringLiteral("../outside/lib"), QStringLiteral("src/lib")); }, true}}},
    {"AFolderMovedInFromOutside",
     {{"mv outside/other src/other", [](const auto& f) { f.mv(QStringLiteral("../outside/other"), QStringLiteral("src/other")); }, true},
      {"written in", [](const auto& f) { f.put(QStringLiteral("src/other/inner/credentials.json")); }, true}}},
    {"ASecretMovedIntoAFolderThatIsMoved",
     {{"mv notes src/lib/deep/credentials.json; mv src/lib src/moved",
       [](const auto& f) {
           // The file gets its final name in a folder that then moves itself. It ends as
           // src/moved/deep/credentials.json, a path that no call here wrote to.
           f.put(QStringLiteral("notes.txt"), "T=4\n");
           f.mv(QStringLiteral("notes.txt"), QStringLiteral("src/lib/deep/credentials.json"));
           f.mv(QStringLiteral("src/lib"), QStringLiteral("src/moved"));
       },
       true}}},
    {"ASecretPutWhereAMovedFolderWent",
     {{"mv src/lib src/moved; a secret in it",
       [](const auto& f) {
           // The secrets are written after the move but before the next scan, while the kept scan
           // still knows the folder as src/lib. Recording them at src/lib/deep/.env.prod would
           // name a path that no longer exists.
           f.mv(QStringLiteral("src/lib"), QStringLiteral("src/moved"));
           f.put(QStringLiteral("src/moved/deep/.env.prod"), "T=5\n");
           f.put(QStringLiteral("src/moved/.npmrc"), "T=6\n");
       },
       true}}},
    {"AFolderMovedOutAndAnotherInUnderItsName",
     {{"mv src/lib outside; mv outside/other src/lib",
       [](const auto& f) {
           // The path src/lib exists before and after, but leads to another folder with other
           // contents. Going by the path alone would keep the old entries and miss the .ssh that
           // came in.
           f.mv(QStringLiteral("src/lib"), QStringLiteral("../outside/lib"));
           f.mv(QStringLiteral("../outside/other"), QStringLiteral("src/lib"));
       },
       true}}},
    {"FoldersSwapped",
     {{"mv src/lib t; mv docs src/lib; mv t docs",
       [](const auto& f) {
           // After the three renames docs holds deep/.env and sub, and src/lib holds readme.md.
           // Both paths were there at the last scan, and each now leads to the other's folder.
           f.mv(QStringLiteral("src/lib"), QStringLiteral("t"));
           f.mv(QStringLiteral("docs"), QStringLiteral("src/lib"));
           f.mv(QStringLiteral("t"), QStringLiteral("docs"));
       },
       true}}},
    {"ALinkWhereAFolderWas",
     {{"rm -rf src/lib; ln -s outside/other src/lib",
       [](const auto& f) {
           f.rm(QStringLiteral("src/lib"));
           // The name stays but is now a link, so everything recorded below src/lib must go and
           // nothing of outside/other may take its place. The next step writes behind the link,
           // which must not show either.
           f.ln(f.outside() + QStringLiteral("/other"), QStringLiteral("src/lib"));
       },
       true},
      {"a secret behind the link", [](const auto& f) { f.put(QStringLiteral("../outside/other/.env"), "T=7\n"); }, true},
      {"a folder where the link was",
       [](const auto& f) {
           // Only the link goes, and put then makes a real folder. Were the link still there, the
           // .env would be written through it into outside/other.
           f.rm(QStringLiteral("src/lib"));
           f.put(QStringLiteral("src/lib/.env"), "T=8\n");
       },
       true}}},
    {"AFolderRemovedAndMadeAgainWithSecrets",
     {{"rm -rf src/lib; made again",
       [](const auto& f) {
           // Some paths come back with new files behind them, and HEAD in src/lib/sub/.git now
           // names another branch. Entries kept from before would look right by path and be wrong
           // in identity or in the HEAD read.
           f.rm(QStringLiteral("src/lib"));
           f.put(QStringLiteral("src/lib/.ssh/id_ed25519"), "KEY\n");
           f.put(QStringLiteral("src/lib/deep/.env"), "T=9\n");
           f.put(QStringLiteral("src/lib/sub/.git/HEAD"), "ref: refs/heads/other\n");
       },
       true}}},
    {"ARepositoryRemovedAndMadeAgain",
     {{"rm -rf src/lib/sub/.git", [](const auto& f) { f.rm(QStringLiteral("src/lib/sub/.git")); }, true},
      {"a file named .git", [](const auto& f) { f.put(QStringLiteral("src/lib/sub/.git"), "gitdir: ../x\n"); }, true},
      {"a repository again",
       [](const auto& f) {
           // The file has to go first, since no folder can be made where a file of that name
           // stands.
           f.rm(QStringLiteral("src/lib/sub/.git"));
           f.put(QStringLiteral("src/lib/sub/.git/HEAD"), "ref: refs/heads/next\n");
       },
       true}}},
    {"AFileReplacedByAFolderAndBack",
     {{"rm src/a.py; mkdir src/a.py",
       [](const auto& f) {
           // The same name turns from a file into a folder holding a secret: it must leave the
           // files, and the folder must be looked into.
           f.rm(QStringLiteral("src/a.py"));
           f.put(QStringLiteral("src/a.py/.env"), "T=10\n");
       },
       true},
      {"rm -rf src/a.py; a file again",
       [](const auto& f) {
           // And back: the folder and the secret recorded below the name must go when it is a
           // plain file again.
           f.rm(QStringLiteral("src/a.py"));
           f.put(QStringLiteral("src/a.py"));
       },
       true}}},
    {"AFolderMovedIntoTheRepository",
     {{"mv src/lib .git/lib", [](const auto& f) { f.mv(QStringLiteral("src/lib"), QStringLiteral(".git/lib")); }, true},
      {"moved out again", [](const auto& f) { f.mv(QStringLiteral(".git/lib"), QStringLiteral("src/lib")); }, true}}},
    {"AFolderWhoseModeChanged",
     {{"chmod 555 src/lib", [](const auto& f) { f.chmod(QStringLiteral("src/lib"), 0555); }, true},
      {"chmod 755 src/lib", [](const auto& f) { f.chmod(QStringLiteral("src/lib"), 0755); }, true}}},
    {"ARenameStormOverflowsTheQueue",
     {{"10,000 renames back and forth",
       [](const auto& f) {
           // Each round renames twice, so 20,000 renames pile up with no scan between them to read
           // what the kernel reports. Once reports are lost, the kept scan cannot know what it
           // missed and has to be taken anew.
           for (int i = 0; i < 10000; ++i) {
               f.mv(QStringLiteral("src/lib"), QStringLiteral("src/lib2"));
               f.mv(QStringLiteral("src/lib2"), QStringLiteral("src/lib"));
           }
           // Written last, when the queue is already full, so that a scan trusting only the
           // reports it got could miss it.
           f.put(QStringLiteral("src/lib/.env.storm"), "T=11\n");
       },
       false},
      {"kept again after it", [](const auto& f) { f.rm(QStringLiteral("src/lib/deep")); }, true}}},
    {"TheTopFolderReplaced",
     {{"mv project away; made again",
       [](const auto& f) {
           // The project's path now leads to another folder, so nothing kept for the old one
           // applies and a full scan is expected. The step after it shows that the new folder is
           // kept in turn.
           f.replaceProject();
           f.put(QStringLiteral("src/.env"), "T=12\n");
       },
       false},
      {"kept again after it", [](const auto& f) { f.mv(QStringLiteral("src"), QStringLiteral("lib")); }, true}}},
    {"TheTopFolderChanged", {{"chmod 700 project", [](const auto& f) { f.chmod(QString(), 0700); }, false}}},
};

TEST_P(KeptTreeSteps, EndAsAFullScanOfTheSameTree)
{
    const QString project = folders.project();
    // Without this, a project that cannot be scanned would pass each comparison, both scans giving
    // nothing.
    ASSERT_TRUE(ConfinedTree::scan({project}, kLimit));
    // The result is not looked at, as there was nothing kept to start from; what matters is that
    // the project is held afterwards, which the next line requires.
    keptAsAFullScan(project, "the first scan");
    ASSERT_TRUE(KeptTree::holds({project}));
    for (const Step& step : GetParam().steps) {
        step.change(folders);
        // An ASSERT failing within a step returns only from that step or helper. Going on would
        // judge scans of a tree the row did not mean to make.
        if (testing::Test::HasFatalFailure())
            return;
        // The comparison with the full scan happens inside the call; here only the way the result
        // was reached is checked. A right answer from an unexpected full scan still fails the row.
        EXPECT_EQ(keptAsAFullScan(project, step.what), step.kept) << step.what;
    }
}

INSTANTIATE_TEST_SUITE_P(KeptTreeSteps, KeptTreeSteps, testing::ValuesIn(kStepsRows), [](const auto& info) { return std::string(info.param.name); });

// Folders made, removed, moved and written on another thread while scan after
// scan is taken; once that stops, the next scan is what a full one finds.
TEST(KeptTreeStorm, ScansDuringChangesEndAsAFullScan)
{
    KeptTree::forget();
    KeptTreeFolders folders;
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral(".env"), QStringLiteral("d.py")};
    // The top folders a, b and c each get five folders named from the same list, .env and d.py
    // included, which makes 15 files. Names that look like files are folders here.
    for (const QString& top : names.mid(0, 3))
        for (const QString& below : names)
            folders.put(top + u'/' + below + QStringLiteral("/f.py"));
    const QString project = folders.project();
    // The first scan is taken before the thread starts, so there is a kept one for the changes to
    // act upon.
    ASSERT_TRUE(KeptTree::scan({project}, kLimit));
    std::atomic<bool> stop = false;
    std::thread changes([&] {
        // The fixed seed gives the same series of draws in each run; how the changes fall between
        // the scans still varies.
        std::mt19937 random(97);
        // One to three names joined, such as a/.env/d.py. Five names give only 5 + 25 + 125 = 155
        // paths, so changes often hit the same places.
        const auto any = [&] {
            QString path;
            const int depth = 1 + int(random() % 3);
            for (int i = 0; i < depth; ++i)
                path += (i ? QStringLiteral("/") : QString()) + names[int(random() % names.size())];
            return folders.at(path);
        };
        while (!stop) {
            // Results are ignored on purpose: many draws name a missing path or a move into
            // itself, and such a call simply changes nothing.
            const QString path = any();
            switch (random() % 5) {
            case 0:
                QDir().mkpath(path);
                break;
            case 1:
                QDir(path).removeRecursively();
                break;
            case 2:
                std::rename(qPrintable(path), qPrintable(any()));
                break;
            case 3: {
                // Opens only where the drawn path is a folder at that moment; otherwise the round
                // passes without a change.
                QFile file(path + QStringLiteral("/.env.local"));
                if (file.open(QIODevice::WriteOnly))
                    file.write("T=13\n");
                break;
            }
            default:
                // Out of the project and back in, usually at another path. If the way back fails,
                // the folder stays in outside and a later round can bring it in.
                std::rename(qPrintable(path), qPrintable(folders.outside() + QStringLiteral("/away")));
                std::rename(qPrintable(folders.outside() + QStringLiteral("/away")), qPrintable(any()));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    int kept = 0;
    for (int i = 0; i < 200; ++i) {
        // The result is not compared, since the tree changes while it is read and a full scan
        // would see another state. These scans are there to be interrupted by changes and to leave
        // the kept state the final scans start from.
        KeptTree::scan({project}, kLimit);
        kept += KeptTree::lastWasKept({project}) ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The thread must have ended before the comparison, as both scans have to read the same tree.
    // Joining also ends its use of folders and stop, which it holds by reference.
    stop = true;
    changes.join();
    // This scan may be a kept or a full one, depending on what was still waiting to be read, so
    // only its contents are judged.
    keptAsAFullScan(project, "after the changes");
    // Nothing has changed since the last scan, so this one shows that what that scan left behind
    // is itself right.
    keptAsAFullScan(project, "once more");
    // At least one of the 200 scans has to come from the kept one, or the test would only have
    // compared full scans with each other.
    EXPECT_GT(kept, 0);
}

// File modes and the kernel's watch as an ordinary user sees them.
TEST(KeptTreeStepsAsUser, HoldForAnOrdinaryUser)
{
    // The patterns pick the step rows and the storm. This test's own name has no slash after
    // KeptTreeSteps, so it is not picked and does not start itself again.
    testsupport::runAsOrdinaryUser(QStringLiteral("KeptTreeSteps/*:KeptTreeStorm.*"));
}

}  // namespace
