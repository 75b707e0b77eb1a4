/*
 * Checks the text EnvironmentGrounding writes about the machine: installed and running
 * applications, a known agent's folder and the state of the desktop. Tests write desktop entries
 * into temporary folders, describe the rest through the functions in Sources, and compare the
 * snapshot line by line. The folder scan is kept between snapshots while running applications are
 * asked for each time. The last test takes the asynchronous path, where finish has to wait for a
 * snapshot already begun.
 */
#include "desktop/EnvironmentGrounding.h"

#include "base/Async.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// The file name carries the application's id. A failed ASSERT leaves only this helper, so the
// calling test would go on without the entry.
void entry(const QString& folder, const QString& id, const QString& name, bool hidden = false)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=/bin/true\n"
               + (hidden ? QByteArray("NoDisplay=true\n") : QByteArray()));
}

TEST(EnvironmentGrounding, ListsFortyAppsKnownAgentsFirstThenRunningOnesAndCachesTheScan)
{
    QTemporaryDir home;
    const QString system = home.filePath(QStringLiteral("share/applications"));
    const QString user = home.filePath(QStringLiteral("local/applications"));
    // Fifty entries exceed the limit of forty. The ids are padded to two digits so that their text
    // order is also their number order.
    for (int i = 0; i < 50; ++i)
        entry(system, QStringLiteral("org.app%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("应用%1").arg(i));
    entry(user, QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome"));
    entry(user, QStringLiteral("codex-desktop"), QStringLiteral("Codex"));
    entry(user, QStringLiteral("org.hidden"), QStringLiteral("隐藏"), true);
    QDir().mkpath(home.filePath(QStringLiteral("h/.codex")));

    // 应用40 would fall beyond the limit in plain order, so finding it near the top shows that
    // running applications move up. The second one has no id and no entry, and is listed by name
    // alone.
    QList<RunningApplication> running = {{10, QStringLiteral("org.app40"), QStringLiteral("应用40"), QStringLiteral("a")},
                                         {11, QString(), QStringLiteral("助手"), QStringLiteral("zz-helper")}};
    EnvironmentGrounding::Sources sources;
    sources.home = home.filePath(QStringLiteral("h"));
    sources.folders = {system, user};
    // Captured by reference, so the removal further down reaches the next snapshot.
    sources.running = [&] { return running; };
    sources.accessibility = [] { return true; };
    sources.screen = [] { return false; };
    EnvironmentGrounding grounding(sources);

    const QStringList lines = grounding.snapshotNow().split(u'\n');
    // Two opening lines, forty applications and two closing lines. The forty are Codex, Chrome,
    // the two running ones and 36 others, which puts the closing lines at 42 and 43.
    ASSERT_EQ(lines.size(), 2 + 40 + 2);
    EXPECT_EQ(lines[0], QStringLiteral("【本机环境快照】"));
    EXPECT_EQ(lines[2], QStringLiteral("Codex (codex-desktop)"));
    EXPECT_EQ(lines[3], QStringLiteral("Chrome (com.google.Chrome)"));
    EXPECT_EQ(lines[4], QStringLiteral("应用40 (org.app40) [正在运行]"));
    EXPECT_EQ(lines[5], QStringLiteral("助手 [正在运行]"));
    EXPECT_EQ(lines[6], QStringLiteral("应用0 (org.app00)"));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("隐藏")));
    EXPECT_EQ(lines[42], QStringLiteral("检测到 ~/.codex（Codex 本地目录）"));
    EXPECT_EQ(lines[43], QStringLiteral("本机桌面：AT-SPI 辅助功能总线=已启用，X11 窗口截图=不可用"));
    EXPECT_EQ(grounding.scans(), 1);

    grounding.snapshotNow();
    EXPECT_EQ(grounding.scans(), 1);
    // The helper disappears from the text while the scan count stays at 1: running applications
    // are not part of the cache.
    running.removeLast();
    EXPECT_FALSE(grounding.snapshotNow().contains(QStringLiteral("助手")));
    EXPECT_EQ(grounding.scans(), 1);
}

// The desktop line states this machine's facts: the AT-SPI bus, X11 capture,
// and a Wayland session, where X11 capture is not offered.
TEST(EnvironmentGrounding, TheDesktopLineStatesTheLinuxFacts)
{
    struct Row {
        bool accessibility;
        bool screen;
        bool wayland;
        const char* line;
    };
    const Row rows[] = {
        {true, true, false, "本机桌面：AT-SPI 辅助功能总线=已启用，X11 窗口截图=可用"},
        {false, true, false, "本机桌面：AT-SPI 辅助功能总线=未启用，X11 窗口截图=可用"},
        {false, false, false, "本机桌面：AT-SPI 辅助功能总线=未启用，X11 窗口截图=不可用"},
        {true, false, true, "本机桌面：AT-SPI 辅助功能总线=已启用，X11 窗口截图=不可用（Wayland 会话）"},
    };
    QTemporaryDir home;
    for (const Row& row : rows) {
        // Folders and running stay unset, so the snapshot must also work without them.
        EnvironmentGrounding::Sources sources;
        sources.home = home.path();
        // The lambdas refer to the loop's row; that holds because grounding is gone before the
        // next row begins.
        sources.accessibility = [&] { return row.accessibility; };
        sources.screen = [&] { return row.screen; };
        sources.wayland = [&] { return row.wayland; };
        EnvironmentGrounding grounding(sources);
        const QString snapshot = grounding.snapshotNow();
        EXPECT_EQ(snapshot.split(u'\n').last(), QString::fromUtf8(row.line)) << row.line;
        // The snapshot must not speak of screen recording or of authorization, whichever facts are
        // missing.
        EXPECT_FALSE(snapshot.contains(QStringLiteral("屏幕录制"))) << row.line;
        EXPECT_FALSE(snapshot.contains(QStringLiteral("授权"))) << row.line;
    }
}

}  // namespace

// The app's end waits for a snapshot under way: it asks the session bus,
// whose globals go once the program leaves main.
TEST(EnvironmentGrounding, FinishWaitsForTheSnapshotUnderWay)
{
    // Atomic because the probe may run on another thread than the test.
    std::atomic<bool> asked = false;
    std::atomic<bool> answered = false;
    EnvironmentGrounding::Sources sources;
    sources.home = QDir::tempPath();
    sources.accessibility = [&] {
        asked = true;
        // Holds the snapshot open long enough that a finish which did not wait would return before
        // answered is set.
        QThread::msleep(200);
        answered = true;
        return false;
    };
    EnvironmentGrounding grounding(sources);
    // The grounding is a parameter and not a capture: the lambda object dies with this statement,
    // while the coroutine may still be running.
    async::launch([](EnvironmentGrounding& g) -> QCoro::Task<> { co_await g.snapshot(); }(grounding));
    // Finish must come while the probe is running; called sooner, it might find nothing to wait
    // for.
    while (!asked)
        QThread::yieldCurrentThread();
    grounding.finish();
    EXPECT_TRUE(answered);
}
