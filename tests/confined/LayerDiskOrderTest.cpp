// What a run wrote reaches the disk before it takes the place of the user's
// files. A power loss cannot be made here; what is seen is the order of the
// application's calls, in a child that a preloaded library watches: one
// syncfs of the layer's file system before the first rename into the folder.
#include "projects/ProjectFixtures.h"

#include "confined/ConfinedTree.h"
#include "confined/LayerApply.h"

#include <QCoreApplication>
#include <QProcess>

#include <sys/stat.h>

using namespace projecttest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The child: a file the run rewrote and one it made, applied.
TEST(LayerDiskOrder, Holder)
{
    const QString folder = qEnvironmentVariable("TAMSEL_DISK_ORDER_FOLDER");
    const QString layer = qEnvironmentVariable("TAMSEL_DISK_ORDER_LAYER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the disk order test only";
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    const LayerOutcome outcome = layerapply::apply(folder, layer, *before);
    EXPECT_EQ(outcome.applied, 2);
    EXPECT_TRUE(outcome.refused.isEmpty());
}

TEST(LayerDiskOrder, TheLayersFileSystemIsSyncedBeforeTheFirstRename)
{
    Folder project;
    Folder layer;
    Folder watch;
    const QString folder = QDir(project.path()).canonicalPath();
    project.write(QStringLiteral("a.txt"), "the user's\n");
    layer.write(QStringLiteral("a.txt"), "the run's\n");
    layer.write(QStringLiteral("b.txt"), "made by the run\n");
    ::chmod(QFile::encodeName(layer.path()).constData(), 0700);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString log = watch.path(QStringLiteral("calls"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAMSEL_DISK_ORDER_FOLDER"), folder);
    environment.insert(QStringLiteral("TAMSEL_DISK_ORDER_LAYER"), QDir(layer.path()).canonicalPath());
    environment.insert(QStringLiteral("TAMSEL_DISK_WATCH_FILE"), log);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TAMSEL_DISK_WATCH));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                           QStringLiteral(":verify_asan_link_order=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LayerDiskOrder.Holder")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_EQ(readAll(folder + QStringLiteral("/a.txt")), QByteArray("the run's\n"));

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype synced = calls.indexOf(QStringLiteral("syncfs ") + QDir(layer.path()).canonicalPath());
    const qsizetype renamed = calls.indexOf(QStringLiteral("rename"));
    ASSERT_GE(renamed, 0) << calls.join(u'\n').toStdString();
    EXPECT_GE(synced, 0) << calls.join(u'\n').toStdString();
    EXPECT_LT(synced, renamed) << calls.join(u'\n').toStdString();
}

}  // namespace
