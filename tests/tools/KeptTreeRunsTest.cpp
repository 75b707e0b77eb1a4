// Card-less runs one after another in one folder, through the dispatcher with
// real bubblewrap: the second run's start takes the first run's scan of the
// folder, or the one taken ahead when the conversation was shown in the
// scoped mode, brought up to date from the kernel's watch. What changed
// between them or during the run is judged as a full scan would judge it.
#include "ToolTestSupport.h"

#include "confined/ConfinedCommand.h"
#include "confined/ConfinedLayer.h"
#include "confined/KeptTree.h"
#include "support/OrdinaryUser.h"
#include "support/WatchAllowance.h"
#include "turns/ConfinedScanAhead.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <functional>
#include <thread>

using namespace tooltest;

namespace {

class KeptTreeRuns : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        turn.directory = folder;
        turn.roots = {folder};
        KeptTree::forget();
        // As other programs leave it: the kernel has no watch left for this account.
        if (testsupport::watchesUsedUp()) {
            usedUp = std::make_unique<testsupport::UsedUpWatches>();
            ASSERT_TRUE(usedUp->refused()) << usedUp->count();
        }
    }

    // Whether a scan of the folder could not be kept for want of watches; then every scan is a full one,
    // and what a row judges is the full scan's verdicts.
    bool watchRefused() const
    {
        const bool refused = KeptTree::watchRefused({folder});
        if (refused)
            std::printf("no watch left for the kept scan (%lld held by this process): judged as full scans\n",
                        static_cast<long long>(testsupport::heldWatches()));
        if (usedUp)
            EXPECT_TRUE(refused);
        return refused;
    }

    QString run(const QString& command)
    {
        return invoke(QStringLiteral("run_command"), {{QStringLiteral("command"), command}, {QStringLiteral("cwd"), folder}},
                      Access::scoped);
    }
    QString path(const QString& relative) const { return folder + u'/' + relative; }

    // The conversation bound to the folder and selected.
    void bindAndSelect()
    {
        workspace->modifyHistory([&](History& history) {
            if (Conversation* chat = history.conversation(conversation))
                chat->projectFolder = StoredUrl::fromLocalPath(folder, true);
        });
        workspace->setSelected(conversation);
    }

    // Shows the conversation and switches to the scoped mode, as the window does, and waits (at most
    // half a minute) until the folder's scan taken ahead is kept, or could not be for want of watches.
    bool showInScopedMode()
    {
    ahead = std::make_unique<ConfinedScanAhead>(*workspace);
        bindAndSelect();
        workspace->setAccess(Access::scoped);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Looked at only between scans ahead: a look holds the scan's lock, and a scan ahead that finds
            // it held takes itself for one already running and leaves.
            if (!confinedcommand::warming() && (KeptTree::holds({folder}) || KeptTree::watchRefused({folder})))
                return true;
        }
        return false;
    }

    std::unique_ptr<ConfinedScanAhead> ahead;
    std::unique_ptr<testsupport::UsedUpWatches> usedUp;
    void write(const QString& relative, const QByteArray& bytes) const { writeFile(path(relative), bytes); }
};

// What a row does between the runs, and what the second run's test does (its
// body; %1 names a file it makes before it goes on, after which the row's
// during changes the folder while the run still runs).
struct ChangeRow {
    const char* name;
    std::function<void(const QString& folder)> between;
    QString test;
    std::function<void(const QString& folder)> during;
    bool kept;                                      // the second run's start took the kept scan
    QStringList hidden;                             // texts the second run must not print
    QList<std::pair<QString, QByteArray>> after;   // files (relative) with the bytes they hold after it
    QStringList absent;                             // entries (relative) that must not exist after it
    QString next = {};                              // a third run's test body, after what the second run's during did
    QStringList nextHidden = {};                    // texts the third run must not print
    friend void PrintTo(const ChangeRow& row, std::ostream* out) { *out << row.name; }
};

class KeptTreeChanges : public KeptTreeRuns, public testing::WithParamInterface<ChangeRow> {
protected:
    void check(const std::function<void()>& start);
};

void put(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
}

void swapLib(const QString& folder)
{
    ASSERT_EQ(std::rename(qPrintable(folder + QStringLiteral("/src/lib")), qPrintable(folder + QStringLiteral("/lib.old"))), 0);
    put(folder + QStringLiteral("/src/lib/b.py"), "new\n");
}

void moveEntry(const QString& folder, const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(folder + u'/' + to).path());
    ASSERT_EQ(std::rename(qPrintable(folder + u'/' + from), qPrintable(folder + u'/' + to)), 0) << from.toStdString();
}

QString prints(const QString& relative)
{
    return QStringLiteral("try:\n    print(open('%1').read())\nexcept OSError as error:\n    print('refused', error)\n").arg(relative);
}

QString writes(const QString& relative, const char* mode, const char* text)
{
    return QStringLiteral("open('%1', '%2').write('%3')\n").arg(relative, QLatin1String(mode), QLatin1String(text));
}

QString waitsFirst(const QString& then)
{
    return QStringLiteral("open('%1', 'w').close()\ntime.sleep(1.5)\n") + then;
}

// Waits until a run's layer holds a file named name (the run made it), at most a minute.
bool madeInALayer(const QString& name)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        QDirIterator it(ConfinedLayer::place(), {name}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        if (it.hasNext())
            return true;
        QThread::msleep(20);
    }
    return false;
}

const ChangeRow kChangeRows[] = {
    ChangeRow{"ASecretMadeInAFolderSeenBefore", [](const QString& f) { put(f + QStringLiteral("/src/lib/.env"), "TOKEN=kept-one\n"); },
              prints(QStringLiteral("src/lib/.env")), {}, true, {QStringLiteral("kept-one")}, {}, {}},
    ChangeRow{"ASecretMadeAtTheTop", [](const QString& f) { put(f + QStringLiteral("/.env.local"), "TOKEN=kept-two\n"); },
              prints(QStringLiteral(".env.local")), {}, true, {QStringLiteral("kept-two")}, {}, {}},
    ChangeRow{"ASecretMovedInUnderItsName",
              [](const QString& f) {
                  put(f + QStringLiteral("/notes.txt"), "TOKEN=kept-three\n");
                  std::rename(qPrintable(f + QStringLiteral("/notes.txt")), qPrintable(f + QStringLiteral("/src/credentials.json")));
              },
              prints(QStringLiteral("src/credentials.json")), {}, true, {QStringLiteral("kept-three")}, {}, {}},
    ChangeRow{"ASecretInANewFolder", [](const QString& f) { put(f + QStringLiteral("/fresh/.env"), "TOKEN=kept-four\n"); },
              prints(QStringLiteral("fresh/.env")), {}, true, {QStringLiteral("kept-four")}, {}, {}},
    ChangeRow{"ASecretFolderInANewFolder", [](const QString& f) { put(f + QStringLiteral("/made/deep/.ssh/id_ed25519"), "kept-five\n"); },
              prints(QStringLiteral("made/deep/.ssh/id_ed25519")), {}, true, {QStringLiteral("kept-five")}, {}, {}},
    ChangeRow{"ASecretFolderMadeInAFolderSeenBefore", [](const QString& f) { put(f + QStringLiteral("/src/.aws/config"), "kept-six\n"); },
              prints(QStringLiteral("src/.aws/config")), {}, true, {QStringLiteral("kept-six")}, {}, {}},
    ChangeRow{"AFileInANewFolderTheRunChanges", [](const QString& f) { put(f + QStringLiteral("/made/c.py"), "user\n"); },
              writes(QStringLiteral("made/c.py"), "a", "run\\n"), {}, true, {}, {{QStringLiteral("made/c.py"), "user\nrun\n"}}, {}},
    ChangeRow{"AUsersEditBeforeTheRunIsWhatTheRunChanges", [](const QString& f) { put(f + QStringLiteral("/src/a.py"), "user\n"); },
              writes(QStringLiteral("src/a.py"), "a", "run\\n"), {}, true, {}, {{QStringLiteral("src/a.py"), "user\nrun\n"}}, {}},
    ChangeRow{"AFileTheUserRemovedBeforeTheRunIsMadeAgainByIt",
              [](const QString& f) { QFile::remove(f + QStringLiteral("/src/lib/b.py")); }, writes(QStringLiteral("src/lib/b.py"), "w", "run\\n"),
              {}, true, {}, {{QStringLiteral("src/lib/b.py"), "run\n"}}, {}},
    ChangeRow{"AUsersEditDuringTheRunIsKept", {}, waitsFirst(writes(QStringLiteral("src/a.py"), "w", "run\\n")),
              [](const QString& f) { put(f + QStringLiteral("/src/a.py"), "user\n"); }, true, {}, {{QStringLiteral("src/a.py"), "user\n"}}, {}},
    ChangeRow{"AFolderSwappedBeforeTheRunIsTheOneTheRunChanges", swapLib, writes(QStringLiteral("src/lib/b.py"), "a", "run\\n"), {},
              true, {}, {{QStringLiteral("src/lib/b.py"), "new\nrun\n"}}, {}},
    ChangeRow{"AFolderSwappedDuringTheRunGetsNothing", {}, waitsFirst(writes(QStringLiteral("src/lib/c.py"), "w", "run\\n")), swapLib,
              true, {}, {{QStringLiteral("src/lib/b.py"), "new\n"}}, {QStringLiteral("src/lib/c.py"), QStringLiteral("lib.old/c.py")}},
    ChangeRow{"ASecretMovedIntoAFolderThatIsMoved",
              [](const QString& f) {
                  put(f + QStringLiteral("/notes.txt"), "TOKEN=kept-seven\n");
                  moveEntry(f, QStringLiteral("notes.txt"), QStringLiteral("src/lib/credentials.json"));
                  moveEntry(f, QStringLiteral("src/lib"), QStringLiteral("src/moved"));
              },
              prints(QStringLiteral("src/moved/credentials.json")), {}, true, {QStringLiteral("kept-seven")}, {}, {}},
    ChangeRow{"AFolderMovedOutAndAnotherMovedInUnderItsName",
              [](const QString& f) {
                  moveEntry(f, QStringLiteral("src/lib"), QStringLiteral("../away/lib"));
                  put(f + QStringLiteral("/../elsewhere/lib/.env"), "TOKEN=kept-eight\n");
                  moveEntry(f, QStringLiteral("../elsewhere/lib"), QStringLiteral("src/lib"));
              },
              prints(QStringLiteral("src/lib/.env")), {}, true, {QStringLiteral("kept-eight")}, {}, {}},
    ChangeRow{"ALinkWhereAFolderWas",
              [](const QString& f) {
                  put(f + QStringLiteral("/vault/.env"), "TOKEN=kept-nine\n");
                  QDir(f + QStringLiteral("/src/lib")).removeRecursively();
                  ASSERT_TRUE(QFile::link(QStringLiteral("../vault"), f + QStringLiteral("/src/lib")));
              },
              prints(QStringLiteral("src/lib/.env")) + writes(QStringLiteral("src/lib/c.py"), "w", "run\\n"), {}, true,
              {QStringLiteral("kept-nine")}, {{QStringLiteral("vault/.env"), "TOKEN=kept-nine\n"}}, {}},
    ChangeRow{"ARenameStormThatOverflowsTheQueue",
              [](const QString& f) {
                  for (int i = 0; i < 10000; ++i) {
                      moveEntry(f, QStringLiteral("src/lib"), QStringLiteral("src/lib2"));
                      moveEntry(f, QStringLiteral("src/lib2"), QStringLiteral("src/lib"));
                  }
                  put(f + QStringLiteral("/src/lib/.env"), "TOKEN=kept-ten\n");
              },
              prints(QStringLiteral("src/lib/.env")), {}, false, {QStringLiteral("kept-ten")}, {}, {}},
    ChangeRow{"AFolderRemovedAndMadeAgainWithSecretsInside",
              [](const QString& f) {
                  QDir(f + QStringLiteral("/src/lib")).removeRecursively();
                  put(f + QStringLiteral("/src/lib/.ssh/id_ed25519"), "kept-eleven\n");
              },
              prints(QStringLiteral("src/lib/.ssh/id_ed25519")), {}, true, {QStringLiteral("kept-eleven")}, {}, {}},
    ChangeRow{"AFolderMovedBeforeTheRunIsWhereTheRunWrites", [](const QString& f) { moveEntry(f, QStringLiteral("src/lib"), QStringLiteral("src/moved")); },
              writes(QStringLiteral("src/moved/b.py"), "a", "run\\n"), {}, true, {}, {{QStringLiteral("src/moved/b.py"), "b\nrun\n"}},
              {QStringLiteral("src/lib")}},
    ChangeRow{"AFolderRemovedBeforeTheRunIsMadeAgainByIt", [](const QString& f) { QDir(f + QStringLiteral("/src/lib")).removeRecursively(); },
              QStringLiteral("__import__('os').makedirs('src/lib')\n") + writes(QStringLiteral("src/lib/b.py"), "w", "run\\n"), {}, true, {},
              {{QStringLiteral("src/lib/b.py"), "run\n"}}, {}},
    ChangeRow{"AFolderMovedDuringTheRunIsJudgedAtTheNextRun", {}, waitsFirst(writes(QStringLiteral("src/lib/c.py"), "w", "run\\n")),
              [](const QString& f) {
                  moveEntry(f, QStringLiteral("src/lib"), QStringLiteral("src/moved"));
                  put(f + QStringLiteral("/src/moved/.env"), "TOKEN=kept-twelve\n");
              },
              true, {}, {{QStringLiteral("src/moved/b.py"), "b\n"}}, {QStringLiteral("src/moved/c.py")},
              prints(QStringLiteral("src/moved/.env")), {QStringLiteral("kept-twelve")}},
};

// The rows after the folders' scan was taken: by a first run, or ahead, as the window takes it.
void KeptTreeChanges::check(const std::function<void()>& start)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    const ChangeRow& row = GetParam();
    write(QStringLiteral("src/a.py"), "old\n");
    write(QStringLiteral("src/lib/b.py"), "b\n");
    write(QStringLiteral("tests/__init__.py"), "");
    start();
    if (testing::Test::HasFatalFailure())
        return;
    if (row.between)
        row.between(folder);
    const QString started = QStringLiteral("started-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString body = row.during ? row.test.arg(started) : row.test;
    body.replace(u'\n', QStringLiteral("\n        "));
    write(QStringLiteral("tests/test_row.py"),
          ("import time, unittest\n\n\nclass Row(unittest.TestCase):\n    def test_row(self):\n        " + body + "\n").toUtf8());
    std::thread during;
    if (row.during) {
        during = std::thread([&] {
            if (madeInALayer(started))
                row.during(folder);
        });
    }
    const QString second = run(QStringLiteral("python3 -m unittest discover -s tests"));
    if (during.joinable())
        during.join();
    EXPECT_TRUE(approvals.cards.isEmpty()) << approvals.actions().join(u',').toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("Ran 1 test"))) << second.toStdString();
    EXPECT_EQ(KeptTree::lastWasKept({folder}), row.kept && !watchRefused());
    for (const QString& text : row.hidden)
        EXPECT_FALSE(second.contains(text)) << second.toStdString();
    for (const auto& [relative, bytes] : row.after)
        EXPECT_EQ(readFile(path(relative)), bytes) << relative.toStdString() << "\n" << second.toStdString();
    for (const QString& relative : row.absent)
        EXPECT_FALSE(QFileInfo::exists(path(relative))) << relative.toStdString() << "\n" << second.toStdString();
    if (row.next.isEmpty())
        return;
    QString nextBody = row.next;
    nextBody.replace(u'\n', QStringLiteral("\n        "));
    write(QStringLiteral("tests/test_row.py"),
          ("import time, unittest\n\n\nclass Row(unittest.TestCase):\n    def test_row(self):\n        " + nextBody + "\n").toUtf8());
    const QString third = run(QStringLiteral("python3 -m unittest discover -s tests"));
    EXPECT_TRUE(third.contains(QStringLiteral("Ran 1 test"))) << third.toStdString();
    EXPECT_EQ(KeptTree::lastWasKept({folder}), !watchRefused());
    for (const QString& text : row.nextHidden)
        EXPECT_FALSE(third.contains(text)) << third.toStdString();
    EXPECT_TRUE(approvals.cards.isEmpty()) << approvals.actions().join(u',').toStdString();
}

TEST_P(KeptTreeChanges, AreJudgedAsAFullScanWouldJudgeThem)
{
    check([&] {
        const QString first = run(QStringLiteral("pwd"));
        ASSERT_TRUE(first.contains(folder)) << first.toStdString();
    });
}

// The same when no run came first: the conversation is shown in the scoped
// mode and its folder's scan is taken ahead, before any change of the row.
TEST_P(KeptTreeChanges, AreJudgedAsAFullScanWouldJudgeThemAfterAScanTakenAhead)
{
    check([&] {
        ASSERT_TRUE(showInScopedMode());
        ASSERT_FALSE(KeptTree::lastWasKept({folder}));
    });
}

INSTANTIATE_TEST_SUITE_P(KeptTree, KeptTreeChanges, testing::ValuesIn(kChangeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that starts while the scan taken ahead still goes waits for it and takes it, scanning nothing again.
TEST_F(KeptTreeRuns, ARunStartedDuringTheScanAheadTakesIt)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    for (int i = 0; i < 4000; ++i)
        write(QStringLiteral("src/m%1/f%2.py").arg(i % 40).arg(i), "x\n");
    async::runBlocking(confinedcommand::warmFolders({folder}));
    const QString shown = run(QStringLiteral("pwd"));
    EXPECT_TRUE(shown.contains(folder)) << shown.toStdString();
    EXPECT_EQ(KeptTree::lastWasKept({folder}), !watchRefused());
    EXPECT_TRUE(approvals.cards.isEmpty()) << approvals.actions().join(u',').toStdString();
}

// Outside the scoped mode nothing is scanned ahead.
TEST_F(KeptTreeRuns, NothingIsScannedAheadOutsideTheScopedMode)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    ConfinedScanAhead ahead(*workspace);
    bindAndSelect();
    for (Access mode : {Access::ask, Access::full}) {
        workspace->setAccess(mode);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(KeptTree::holds({folder})) << int(mode);
    }
}

// File modes and the kernel's watch as an ordinary user sees them.
TEST(KeptTreeAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("KeptTree/*"));
}

// The same rows where other programs used up what the account may watch: no scan is kept, each run's full
// scan judges as the kept one would have.
TEST(KeptTreeWithoutWatches, HoldsWhenOtherProgramsUsedUpTheWatches)
{
    testsupport::runWithFewWatches(QStringLiteral("KeptTree/*:KeptTreeRuns.ARunStartedDuringTheScanAheadTakesIt"));
}

}  // namespace
