/*
 * Checks that rolling back a file change either restores the earlier state or refuses with an
 * exact message and leaves the file as the user has it. The tests describe a finished change as an
 * InspectorFileItem and hand it to the rollback with the temporary tree as the only allowed root.
 * Results are read back from disk: the file itself, the trash under the temporary home, and the
 * tree's listing. The last test goes through SnapshotRollbacks instead, to check threading and
 * that two requests for one file don't overlap.
 */
#include "inspector/SnapshotRollback.h"

#include "InspectorFixtures.h"
#include "base/Async.h"
#include "support/TempHome.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QThread>
#include <atomic>
#include <sys/stat.h>

using namespace inspectortest;

namespace {

// Messages are compared in full. An edited file that has changed gives kChanged, while a new file,
// whose rollback is a move to the trash, gives kChangedAgain.
const QString kChanged = QStringLiteral("文件已变化，未覆盖，请重新读取。");
const QString kChangedAgain = QStringLiteral("文件已被再次修改，未移入废纸篓。");
const QString kPathChanged = QStringLiteral("文件路径已变化，已取消回退。");
const QString kNotRollbackable = QStringLiteral("此文件不在当前项目或已交付文件中，或没有可回退的完整快照。");

// A missing file yields a marker instead of empty bytes, so it can't pass for an empty file in a
// comparison.
QByteArray bytesAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class Rollback : public ::testing::Test {
protected:
    TempHome home;
    Tree tree;

    // The freedesktop.org trash layout: the content goes to files/ and its record to info/ under
    // the same name plus .trashinfo.
    QString trashFolder() const { return home.dataHome() + QStringLiteral("/Trash"); }
    QList<QUrl> roots() const { return {tree.url()}; }

    InspectorFileItem created(const QString& name, const QString& content)
    {
        return appliedItem(writePreview(tree.write(name, content.toUtf8()), content));
    }
    // The disk gets the text from after the edit, because the rollback refuses a file whose bytes
    // differ from it; the earlier text exists only in the preview.
    InspectorFileItem edited(const QString& name, const QString& before, const QString& after)
    {
        return appliedItem(editPreview(tree.write(name, after.toUtf8()), before, after));
    }
    // Hidden files are included so that a dot-named temporary file would show up too. Subfolders
    // are not searched.
    QStringList leftovers() const
    {
        return QDir(tree.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(Rollback, NewFileGoesToTheTrash)
{
    const InspectorFileItem item = created(QStringLiteral("a.txt"), QStringLiteral("made\n"));
    EXPECT_EQ(snapshotrollback::rollback(item, roots()), QStringLiteral("已回退 a.txt"));
    EXPECT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("a.txt"))));
    EXPECT_EQ(bytesAt(trashFolder() + QStringLiteral("/files/a.txt")), QByteArray("made\n"));
    const QByteArray info = bytesAt(trashFolder() + QStringLiteral("/info/a.txt.trashinfo"));
    EXPECT_TRUE(info.contains("Path=" + QFile::encodeName(tree.path(QStringLiteral("a.txt"))))) << info.constData();
}

TEST_F(Rollback, EditedFileGetsItsEarlierTextAndMode)
{
    const InspectorFileItem item = edited(QStringLiteral("a.sh"), QStringLiteral("echo old\n"), QStringLiteral("echo new\n"));
    ::chmod(QFile::encodeName(tree.path(QStringLiteral("a.sh"))).constData(), 0750);
    EXPECT_EQ(snapshotrollback::rollback(item, roots()), QStringLiteral("已回退 a.sh"));
    EXPECT_EQ(bytesAt(tree.path(QStringLiteral("a.sh"))), QByteArray("echo old\n"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(tree.path(QStringLiteral("a.sh"))).constData(), &info), 0);
    // st_mode also holds the file type: a regular file here reads 0100750, and the mask leaves
    // 0750.
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("a.sh")}) << "no temporary file stays";
}

// Crosses new and edited files with a change made before the call or, through the hook, in the
// middle of it. The rows share one tree, so each needs its own file name.
TEST_F(Rollback, TheUsersBytesWinOverTheSnapshot)
{
    struct Row {
        const char* name;
        bool isNew;
        bool changeBeforeCheck;  // else between the check and the change
        QString message;
    };
    const Row rows[] = {
        {"NewChangedAfterTurn", true, true, kChangedAgain},
        {"NewChangedBeforeTrash", true, false, kChangedAgain},
        {"EditedChangedAfterTurn", false, true, kChanged},
        {"EditedChangedBeforeSwap", false, false, kChanged},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromUtf8(row.name) + QStringLiteral(".txt");
        const InspectorFileItem item = row.isNew ? created(name, QStringLiteral("turn\n"))
                                                 : edited(name, QStringLiteral("before\n"), QStringLiteral("turn\n"));
        const QString path = tree.path(name);
        // The hook captures the loop's name by reference, so it must not run after this iteration
        // ends.
        snapshotrollback::Hooks hooks;
        if (row.changeBeforeCheck)
            tree.write(name, "user\n");
        else
            hooks.beforeChange = [&] { tree.write(name, "user\n"); };
        EXPECT_EQ(testsupport::thrownMessage([&] { snapshotrollback::rollback(item, roots(), hooks); }), row.message)
            << row.name;
        EXPECT_EQ(bytesAt(path), QByteArray("user\n")) << row.name;
        EXPECT_FALSE(QFileInfo::exists(trashFolder() + QStringLiteral("/files/") + name)) << row.name;
        // A leftover record without its content would be a broken trash entry, so both halves are
        // checked.
        EXPECT_FALSE(QFileInfo::exists(trashFolder() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")))
            << row.name;
    }
    QStringList expected;
    for (const Row& row : rows)
        expected << QString::fromUtf8(row.name) + QStringLiteral(".txt");
    // entryList returns names in order, so the expected list has to be sorted as well.
    expected.sort();
    EXPECT_EQ(leftovers(), expected) << "no temporary file stays";
}

TEST_F(Rollback, RefusesLinkedMovedAndForeignPaths)
{
    // The linked files hold exactly the turn's text, so their content gives no reason to refuse;
    // only the path does.
    tree.write(QStringLiteral("real/a.txt"), "turn\n");
    tree.link(QStringLiteral("linked"), tree.path(QStringLiteral("real")));
    tree.write(QStringLiteral("target.txt"), "turn\n");
    tree.link(QStringLiteral("alias.txt"), tree.path(QStringLiteral("target.txt")));
    Tree outside;
    outside.write(QStringLiteral("o.txt"), "turn\n");
    const QString turn = QStringLiteral("turn\n");

    const struct {
        const char* name;
        QString path;
        QString message;
    } rows[] = {
        {"FolderLink", tree.path(QStringLiteral("linked/a.txt")), kPathChanged},
        {"FileLink", tree.path(QStringLiteral("alias.txt")), kPathChanged},
        {"OutsideRoots", outside.path(QStringLiteral("o.txt")), kNotRollbackable},
        {"Gone", tree.path(QStringLiteral("gone.txt")), QStringLiteral("文件不可读或路径含符号链接。")},
    };
    for (const auto& row : rows) {
        // The item is built straight from the path, without the fixture's helpers, since those
        // would write the file and so create gone.txt.
        const InspectorFileItem item = appliedItem(writePreview(row.path, turn));
        EXPECT_EQ(testsupport::thrownMessage([&] { snapshotrollback::rollback(item, roots()); }), row.message)
            << row.name;
    }
    EXPECT_EQ(bytesAt(tree.path(QStringLiteral("real/a.txt"))), QByteArray("turn\n"));
    EXPECT_EQ(bytesAt(tree.path(QStringLiteral("target.txt"))), QByteArray("turn\n"));
    // symLinkTarget is empty for anything but a link, so this shows that alias.txt was not
    // replaced by a regular file.
    EXPECT_FALSE(QFileInfo(tree.path(QStringLiteral("alias.txt"))).symLinkTarget().isEmpty());
}

TEST_F(Rollback, RunsOffTheMainThreadOneAtATimePerFile)
{
    const InspectorFileItem item = edited(QStringLiteral("a.txt"), QStringLiteral("before\n"), QStringLiteral("turn\n"));
    std::atomic<int> active = 0;
    std::atomic<int> overlapped = 0;
    std::atomic<bool> onMain = false;
    QThread* const main = QThread::currentThread();
    snapshotrollback::Hooks hooks;
    hooks.beforeChange = [&] {
        if (QThread::currentThread() == main)
            onMain = true;
        // The sleep keeps the hook open for 50 ms. If a second one entered meanwhile, active would
        // reach 2 and overlapped would become 1.
        if (++active > 1)
            ++overlapped;
        QThread::msleep(50);
        --active;
    };

    SnapshotRollbacks rollbacks;
    QStringList outcomes;
    // A coroutine lambda reads its captures through the closure object, so both lambdas are named
    // locals that outlive the awaits.
    auto one = [&]() -> QCoro::Task<> {
        try {
            outcomes << co_await rollbacks.run(item, roots(), hooks);
        } catch (const UserFacingError& error) {
            outcomes << error.message();
        }
    };
    auto both = [&]() -> QCoro::Task<> {
        QCoro::Task<> first = one();
        QCoro::Task<> second = one();
        // A QCoro::Task starts running when it is called, so the file must count as busy before
        // either task is awaited.
        EXPECT_TRUE(rollbacks.isBusy(item.id()));
        co_await std::move(first);
        co_await std::move(second);
    };
    async::runBlocking(both());
    EXPECT_FALSE(onMain);
    EXPECT_EQ(overlapped, 0);
    // The first run turns "turn\n" into "before\n"; the second still expects "turn\n" and is
    // refused.
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("已回退 a.txt"), kChanged}))
        << "the second finds the file already rolled back";
    EXPECT_FALSE(rollbacks.isBusy(item.id()));
    EXPECT_EQ(bytesAt(tree.path(QStringLiteral("a.txt"))), QByteArray("before\n"));
}

}  // namespace
