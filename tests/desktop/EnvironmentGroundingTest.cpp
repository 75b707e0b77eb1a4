#include "desktop/EnvironmentGrounding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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
    for (int i = 0; i < 50; ++i)
        entry(system, QStringLiteral("org.app%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("应用%1").arg(i));
    entry(user, QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome"));
    entry(user, QStringLiteral("codex-desktop"), QStringLiteral("Codex"));
    entry(user, QStringLiteral("org.hidden"), QStringLiteral("隐藏"), true);
    QDir().mkpath(home.filePath(QStringLiteral("h/.codex")));

    QList<RunningApplication> running = {{10, QStringLiteral("org.app40"), QStringLiteral("应用40"), QStringLiteral("a")},
                                         {11, QString(), QStringLiteral("助手"), QStringLiteral("zz-helper")}};
    EnvironmentGrounding::Sources sources;
    sources.home = home.filePath(QStringLiteral("h"));
    sources.folders = {system, user};
    sources.running = [&] { return running; };
    sources.accessibility = [] { return true; };
    sources.screen = [] { return false; };
    EnvironmentGrounding grounding(sources);

    const QStringList lines = grounding.snapshotNow().split(u'\n');
    ASSERT_EQ(lines.size(), 2 + 40 + 2);
    EXPECT_EQ(lines[0], QStringLiteral("【本机环境快照】"));
    EXPECT_EQ(lines[2], QStringLiteral("Codex (codex-desktop)"));
    EXPECT_EQ(lines[3], QStringLiteral("Chrome (com.google.Chrome)"));
    EXPECT_EQ(lines[4], QStringLiteral("应用40 (org.app40) [正在运行]"));
    EXPECT_EQ(lines[5], QStringLiteral("助手 [正在运行]"));
    EXPECT_EQ(lines[6], QStringLiteral("应用0 (org.app00)"));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("隐藏")));
    EXPECT_EQ(lines[42], QStringLiteral("检测到 ~/.codex（Codex 本地目录）"));
    EXPECT_EQ(lines[43], QStringLiteral("本机窗口权限：辅助功能=已授权，屏幕录制=未授权"));
    EXPECT_EQ(grounding.scans(), 1);

    grounding.snapshotNow();
    EXPECT_EQ(grounding.scans(), 1);
    running.removeLast();
    EXPECT_FALSE(grounding.snapshotNow().contains(QStringLiteral("助手")));
    EXPECT_EQ(grounding.scans(), 1);
}

}  // namespace
