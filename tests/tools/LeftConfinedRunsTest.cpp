/*
 * Builds two kept runs of different ages on disk, then starts the recovery coroutine and keeps
 * rewriting settings from the test's own thread until it finishes. The bound is 10 days, so the
 * run aged 20 days must be gone at the end and the one aged 1 day must remain. A shared flag
 * carries the coroutine's completion back to the loop.
 */
#include "base/Async.h"
#include "confined/ConfinedLayer.h"
#include "confined/KeptVersions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"
#include "tools/LeftConfinedRuns.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The folder's own modification time is set as the last step, because creating work inside it
// would stamp the folder with the present time again.
void keptRun(const QString& name, int daysOld)
{
    const QString folder = ConfinedLayer::keptPlace() + u'/' + name;
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/work")));
    QFile file(folder + QStringLiteral("/work/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // Age is turned into whole seconds: 20 days gives now minus 1,728,000. The qint64 cast keeps
    // the product out of int arithmetic.
    const qint64 when = QDateTime::currentSecsSinceEpoch() - qint64(daysOld) * 86400;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The flag is set only after recover has completed; if recover throws, it stays false and the
// test's assertion on it fails.
QCoro::Task<> recovered(Workspace& workspace, bool& done)
{
    co_await leftconfinedruns::recover(workspace);
    done = true;
}

}  // namespace

// The start's prune of the runs' versions, on a pool thread, goes by the bound
// the settings gave as it began, while the main thread goes on changing them.
TEST(LeftConfinedRunsStart, PrunesByTheBoundWhileTheSettingsChange)
{
    TempHome home;
    home.defaults().setValue(KeptVersions::daysKey, 10);
    keptRun(QStringLiteral("old"), 20);
    keptRun(QStringLiteral("fresh"), 1);
    std::unique_ptr<Workspace> workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));

    bool done = false;
    async::launch(recovered(*workspace, done));
    QElapsedTimer waited;
    waited.start();
    // The limit alternates between 4096 and 4097, so each pass stores a value that differs from
    // the last. Processing events lets the coroutine resume here, and the 30 seconds keep a stuck
    // recovery from hanging the test.
    for (int i = 0; !done && waited.elapsed() < 30000; ++i) {
        home.defaults().setValue(KeptVersions::limitKey, 4096 + i % 2);
        home.defaults().setValue(QStringLiteral("Tamsel.test.other%1").arg(i % 64), i);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(done);
    EXPECT_FALSE(QFileInfo::exists(ConfinedLayer::keptPlace() + QStringLiteral("/old")));
    EXPECT_TRUE(QFileInfo::exists(ConfinedLayer::keptPlace() + QStringLiteral("/fresh")));
}
