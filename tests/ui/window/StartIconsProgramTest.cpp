#include "StartedProgram.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Starts the built program over home until its first paint (and a moment
// after it, for what it does then); false when it never painted.
bool paintOnce(const QTemporaryDir& home, const QString& list, const QByteArray& before)
{
    QProcessEnvironment environment = startedprogram::environmentIn(home);
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(TAMSEL_TEST_PROBE_DIR));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tamselpaintreport"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAMSEL_BIN_DIR "/Tamsel"), QStringList());
    if (!process.waitForStarted())
        return false;
    QByteArray output;
    const bool painted = QTest::qWaitFor(
        [&] {
            output += process.readAllStandardOutput();
            return process.state() != QProcess::Running || output.contains("painted\n");
        },
        30000);
    // The list is written after the paint, on a pool thread; a second start
    // that asks what it read leaves it as it was.
    const bool changed = QTest::qWaitFor(
        [&] {
            QFile file(list);
            return file.open(QIODevice::ReadOnly) && file.readAll() != before;
        },
        before.isEmpty() ? 10000 : 1500);
    Q_UNUSED(changed);
    if (process.state() == QProcess::Running)
        startedprogram::endsOnSignal(process, SIGTERM, 15000);
    return painted && output.contains("painted\n");
}

// The program keeps the icons its first frame drew, and the next start
// (which draws them ahead) asks for the same ones.
TEST(StartIconsProgram, TheFirstFramesIconsAreKeptAndTheNextStartAsksTheSame)
{
    if (!QFileInfo::exists(QStringLiteral(TAMSEL_BIN_DIR "/Tamsel")))
        GTEST_SKIP() << "the app is not built";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString list = home.filePath(QStringLiteral("cache/Tamsel/start-icons"));
    ASSERT_TRUE(paintOnce(home, list, {}));
    QFile first(list);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly)) << "no list kept";
    const QByteArray kept = first.readAll();
    first.close();
    const QStringList keys = QString::fromUtf8(kept).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_GE(keys.size(), 5) << kept.toStdString();
    // The window's own: the sidebar's search and new-chat buttons.
    EXPECT_TRUE(keys.contains(QStringLiteral("magnifyingglass|14|1"))) << kept.toStdString();
    EXPECT_TRUE(keys.contains(QStringLiteral("square.and.pencil|14|1"))) << kept.toStdString();
    const QDateTime written = QFileInfo(list).lastModified();
    ASSERT_TRUE(paintOnce(home, list, kept));
    QFile second(list);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), kept);
    EXPECT_EQ(QFileInfo(list).lastModified(), written);
}

}  // namespace
