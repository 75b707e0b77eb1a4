// What is kept aside of a run passes the rule of what lands: git finds no
// repository in it and runs nothing there, no link is kept as a link, holes
// stay holes across file systems, a copy that would not fit is not made, and
// the folder of all runs' versions keeps within its bound. Real git.
#include "projects/ProjectFixtures.h"
#include "support/OrdinaryUser.h"

#include "confined/ConfinedTree.h"
#include "confined/KeptVersions.h"
#include "confined/LayerApply.h"
#include "confined/LayerApplyHook.h"
#include "platform/UserDefaults.h"
#include "projects/process/DirectoryHandle.h"

#include <QDateTime>
#include <QDirIterator>
#include <QProcess>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

using namespace projecttest;

namespace {

struct stat statOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

DirectoryHandle openFolder(const QString& path)
{
    return DirectoryHandle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// git status in folder as the user runs it there, never looking above ceiling; its exit code.
int gitStatus(const QString& folder, const QString& ceiling)
{
    QProcess git;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_CEILING_DIRECTORIES"), ceiling);
    git.setProcessEnvironment(environment);
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("/usr/bin/git"), {QStringLiteral("status")});
    EXPECT_TRUE(git.waitForFinished(30000));
    return git.exitCode();
}

// Lays out in folder at relative a repository as git takes one (HEAD as
// head reads), whose configuration runs a monitor that leaves mark.
void layRepository(const Folder& folder, const QString& relative, const QByteArray& head, const QString& mark)
{
    folder.write(relative + QStringLiteral("/HEAD"), head);
    folder.write(relative + QStringLiteral("/objects/info/packs"), "");
    folder.write(relative + QStringLiteral("/refs/heads/.keep"), "");
    folder.mkdir(relative + QStringLiteral("/work"));
    folder.write(relative + QStringLiteral("/config"),
                 "[core]\n\trepositoryformatversion = 0\n\tbare = false\n\tworktree = " + QFile::encodeName(folder.path(relative)) +
                     "/work\n\tfsmonitor = \"touch " + QFile::encodeName(mark) + "; false\"\n");
}

// Every link below folder.
QStringList linksBelow(const QString& folder)
{
    QStringList links;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (S_ISLNK(statOf(path).st_mode))
            links.append(path);
    }
    return links;
}

// The layer of a run on another file system than the kept versions (tmpfs), or on the same.
class KeptAside : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && statOf(layerElsewhere.path()).st_dev == statOf(state.path()).st_dev)
            GTEST_SKIP() << "no other file system for the layer here";
        layer = GetParam() ? &shm : &local;
        root = state.path() + QStringLiteral("/RunVersions/run/work");
    }
    QString kept(const QString& relative) const { return root + u'/' + relative; }

    QTemporaryDir state{QStringLiteral("/tmp/tamsel-kept-XXXXXX")};
    QTemporaryDir layerElsewhere{QStringLiteral("/dev/shm/tamsel-kept-layer-XXXXXX")};
    Folder local;
    Folder shm{testsupport::WritableTemporaryDir(layerElsewhere.path() + QStringLiteral("/upper-XXXXXX"))};
    Folder* layer = nullptr;
    QString root;
};

// The run laid out two repositories whose configuration runs a monitor, and
// links into the home and out of the folder: after the keep, git status in
// either repository runs nothing, and what is kept holds no link.
TEST_P(KeptAside, HoldsNoRepositoryAndNoLink)
{
    const QString mark = state.path() + QStringLiteral("/monitor-ran");
    layRepository(*layer, QStringLiteral("repo"), "ref: refs/heads/main\n", mark);
    layRepository(*layer, QStringLiteral("deep/oid"), QByteArray(40, 'a') + '\n', mark);
    layer->link(QStringLiteral("/root/.pyenv/versions/3.11.9/bin/python3.11"), QStringLiteral("venv/bin/python"));
    layer->link(QStringLiteral("../../.."), QStringLiteral("venv/out"));
    layer->write(QStringLiteral("notes.txt"), "run\n");

    // The fixture is an attack as laid out: git runs the monitor there.
    Folder control;
    layRepository(control, QStringLiteral("repo"), "ref: refs/heads/main\n", mark);
    gitStatus(control.path(QStringLiteral("repo")), control.path());
    ASSERT_TRUE(QFileInfo::exists(mark)) << "the fixture's monitor never ran";
    ASSERT_TRUE(QFile::remove(mark));

    KeptVersions versions(root);
    const DirectoryHandle upper = openFolder(layer->path());
    const QList<KeptVersions::Kept> all = versions.keepTree(upper.fd(), {});
    QHash<QByteArray, QString> at;
    for (const KeptVersions::Kept& one : all) {
        EXPECT_FALSE(one.path.isEmpty()) << one.relative.toStdString();
        at.insert(one.relative, one.path);
    }
    EXPECT_EQ(readAll(kept(QStringLiteral("notes.txt"))), QByteArray("run\n"));
    for (const char* folder : {"repo", "deep/oid", "repo/objects", "deep/oid/refs/heads"}) {
        EXPECT_NE(gitStatus(kept(QString::fromLatin1(folder)), state.path()), 0) << folder << ": git found a repository";
        EXPECT_FALSE(QFileInfo::exists(mark)) << folder << ": the monitor ran";
    }
    // What made it a repository is kept under another name, and named where it is.
    EXPECT_EQ(at.value("repo/HEAD"), kept(QStringLiteral("repo/HEAD.kept")));
    EXPECT_EQ(readAll(kept(QStringLiteral("repo/HEAD.kept"))), QByteArray("ref: refs/heads/main\n"));
    EXPECT_EQ(readAll(at.value("deep/oid/HEAD")), QByteArray(40, 'a') + '\n');
    // Links are kept as the text of their target.
    EXPECT_EQ(linksBelow(state.path()), QStringList{});
    EXPECT_EQ(at.value("venv/bin/python"), kept(QStringLiteral("venv/bin/python.symlink.txt")));
    EXPECT_TRUE(readAll(at.value("venv/bin/python")).contains("/root/.pyenv/versions/3.11.9/bin/python3.11"));
    EXPECT_TRUE(readAll(at.value("venv/out")).contains("../../.."));
    EXPECT_EQ(statOf(at.value("venv/out")).st_mode & 07777, 0600u);
}

// Kept one by one, as the user's edits meanwhile make them: the entry that
// completes a repository's layout comes last, and still no repository is found.
TEST_P(KeptAside, AnEntryThatCompletesARepositoryLaterMakesNone)
{
    const QString mark = state.path() + QStringLiteral("/monitor-ran");
    layRepository(*layer, QStringLiteral("repo"), "ref: refs/heads/main\n", mark);
    KeptVersions versions(root);
    const DirectoryHandle repo = openFolder(layer->path(QStringLiteral("repo")));
    const DirectoryHandle objects = openFolder(layer->path(QStringLiteral("repo/objects/info")));
    const DirectoryHandle refs = openFolder(layer->path(QStringLiteral("repo/refs/heads")));
    EXPECT_EQ(versions.keep(repo.fd(), "config", "repo/config"), kept(QStringLiteral("repo/config")));
    EXPECT_EQ(versions.keep(repo.fd(), "HEAD", "repo/HEAD"), kept(QStringLiteral("repo/HEAD")));
    EXPECT_EQ(versions.keep(refs.fd(), ".keep", "repo/refs/heads/.keep"), kept(QStringLiteral("repo/refs/heads/.keep")));
    // The last one makes the layout whole: HEAD goes under another name.
    EXPECT_EQ(versions.keep(objects.fd(), "packs", "repo/objects/info/packs"), kept(QStringLiteral("repo/objects/info/packs")));
    QDir().mkpath(kept(QStringLiteral("repo/work")));
    EXPECT_NE(gitStatus(kept(QStringLiteral("repo")), state.path()), 0);
    EXPECT_FALSE(QFileInfo::exists(mark));
    EXPECT_TRUE(QFileInfo::exists(kept(QStringLiteral("repo/HEAD.kept"))));
}

// The user saves the file in the instant between the apply's look at it and
// its rename: the user's save stays, the run's version is kept and named.
TEST_P(KeptAside, TheUsersSaveJustBeforeTheRenameStays)
{
    Folder work;
    const QString folder = QDir(work.path()).canonicalPath();
    work.write(QStringLiteral("a.txt"), "one\n");
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    layer->write(QStringLiteral("a.txt"), "run\n");
    bool saved = false;
    layerapply::beforeRenameHook() = [&](const QByteArray& relative) {
        if (relative != "a.txt" || saved)
            return;
        saved = true;
        QFile file(folder + QStringLiteral("/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("the user's line\n");
    };
    const std::shared_ptr<void> unhook(nullptr, [](void*) { layerapply::beforeRenameHook() = {}; });
    const LayerOutcome outcome = layerapply::apply(folder, layer->path(), *before, root);
    EXPECT_TRUE(saved);
    EXPECT_EQ(readAll(folder + QStringLiteral("/a.txt")), QByteArray("one\nthe user's line\n"));
    ASSERT_EQ(outcome.refused.size(), 1);
    EXPECT_EQ(outcome.refused.first().path, QByteArray("a.txt"));
    EXPECT_EQ(readAll(outcome.refused.first().keptAt), QByteArray("run\n"));
    EXPECT_EQ(outcome.applied, 0);
}

INSTANTIATE_TEST_SUITE_P(KeptVersions, KeptAside, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "OtherFileSystem" : "SameFileSystem"); });

// A sparse file of 1 GiB apparent and a few bytes, ending in data or in a
// hole: kept and applied across file systems with its holes, its size whole.
struct SparseRow {
    const char* name;
    bool endsInHole;
};

class SparseKept : public testing::TestWithParam<SparseRow> {
protected:
    void SetUp() override
    {
        if (statOf(shm.path()).st_dev == statOf(state.path()).st_dev)
            GTEST_SKIP() << "no other file system here";
    }
    // Makes name in folder: data at 5,000,000, then "end" at 1 GiB or a hole to 1 GiB + 3.
    QString sparse(const QString& folder, const QString& name) const
    {
        const QString path = folder + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_TRUE(file.resize((qint64(1) << 30) + 3));
        EXPECT_TRUE(file.seek(5000000));
        file.write("data");
        if (!GetParam().endsInHole) {
            EXPECT_TRUE(file.seek(qint64(1) << 30));
            file.write("end");
        }
        return path;
    }
    void expectSparse(const QString& path) const
    {
        const struct stat info = statOf(path);
        EXPECT_EQ(info.st_size, (qint64(1) << 30) + 3) << path.toStdString() << ": copied short";
        EXPECT_LT(qint64(info.st_blocks) * 512, qint64(1) << 20) << path.toStdString() << ": the holes were written out";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.seek(5000000));
        EXPECT_EQ(file.read(4), "data");
        ASSERT_TRUE(file.seek(qint64(1) << 30));
        EXPECT_EQ(file.read(3), GetParam().endsInHole ? QByteArray(3, '\0') : QByteArray("end"));
    }

    QTemporaryDir state{QStringLiteral("/tmp/tamsel-kept-XXXXXX")};
    QTemporaryDir shm{QStringLiteral("/dev/shm/tamsel-kept-layer-XXXXXX")};
};

TEST_P(SparseKept, KeepsItsHolesAcrossFileSystems)
{
    sparse(shm.path(), QStringLiteral("image.img"));
    KeptVersions versions(state.path() + QStringLiteral("/RunVersions/run/work"));
    const DirectoryHandle layer = openFolder(shm.path());
    const QString at = versions.keep(layer.fd(), "image.img", "image.img");
    ASSERT_FALSE(at.isEmpty());
    expectSparse(at);
    EXPECT_TRUE(versions.stopped().isEmpty());
}

TEST_P(SparseKept, IsAppliedWithItsHolesAcrossFileSystems)
{
    const QString folder = state.path() + QStringLiteral("/work");
    QDir().mkpath(folder);
    const QString upper = shm.path() + QStringLiteral("/upper");
    QDir().mkpath(upper);
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    sparse(upper, QStringLiteral("image.img"));
    const LayerOutcome outcome = layerapply::apply(folder, upper, *before);
    EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.first().reason.toStdString();
    expectSparse(folder + QStringLiteral("/image.img"));
}

INSTANTIATE_TEST_SUITE_P(KeptVersions, SparseKept, testing::Values(SparseRow{"EndsInData", false}, SparseRow{"EndsInHole", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The kept versions on a disk of 96 MB: a copy of 60 MB, which would leave
// the disk all but full, is not made; keeping stops with a note saying so,
// and nothing of the copy is left.
TEST(KeptVersionsRoot, ACopyThatWouldNotFitIsNotMadeAndSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts a small disk";
    QTemporaryDir state(QStringLiteral("/tmp/tamsel-kept-XXXXXX"));
    QTemporaryDir shm(QStringLiteral("/dev/shm/tamsel-kept-layer-XXXXXX"));
    const QByteArray disk = QFile::encodeName(state.path());
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=96m") != 0)
        GTEST_SKIP() << "no small disk can be mounted here";
    const std::shared_ptr<void> unmount(nullptr, [&](void*) { ::umount2(disk.constData(), MNT_DETACH); });
    QFile big(shm.path() + QStringLiteral("/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(big.write(block), block.size());
    big.close();
    QFile small(shm.path() + QStringLiteral("/small.txt"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("small\n");
    small.close();

    const QString root = state.path() + QStringLiteral("/RunVersions/run/work");
    KeptVersions versions(root);
    const DirectoryHandle layer = openFolder(shm.path());
    EXPECT_EQ(versions.keep(layer.fd(), "big.bin", "big.bin"), QString());
    EXPECT_TRUE(versions.stopped().contains(QStringLiteral("磁盘空间不足"))) << versions.stopped().toStdString();
    EXPECT_TRUE(versions.stopped().contains(QStringLiteral("还需 60 MB"))) << versions.stopped().toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/big.bin")));
    struct statvfs room {};
    ASSERT_EQ(::statvfs(disk.constData(), &room), 0);
    EXPECT_GT(qint64(room.f_bavail) * qint64(room.f_frsize), qint64(90) << 20) << "the disk was filled";
    // Stopped: no other copy is tried.
    EXPECT_EQ(versions.keep(layer.fd(), "small.txt", "small.txt"), QString());
    EXPECT_TRUE(QFileInfo::exists(shm.path() + QStringLiteral("/big.bin")));
}

// The runs' folders of versions: one past the age goes, then the oldest while
// all together take more than the limit; the one spared stays.
TEST(KeptVersionsBound, EmptiesTheFolderByItsBound)
{
    const std::shared_ptr<UserDefaults> saved = UserDefaults::standardShared();
    UserDefaults::setStandard(std::make_shared<MemoryUserDefaults>());
    const std::shared_ptr<void> restore(nullptr, [&](void*) { UserDefaults::setStandard(saved); });
    UserDefaults::standard().setValue(KeptVersions::daysKey, 30);
    UserDefaults::standard().setValue(KeptVersions::limitKey, 7);
    Folder place;
    const QByteArray megabytes(3 << 20, 'k');
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Name, age in days, megabytes.
    const QList<std::tuple<QString, int, bool>> runs{
        {QStringLiteral("old"), 40, false},   {QStringLiteral("older"), 3, true}, {QStringLiteral("newer"), 2, true},
        {QStringLiteral("spared"), 50, true}, {QStringLiteral("small"), 1, false},
    };
    for (const auto& [name, days, large] : runs) {
        place.write(name + QStringLiteral("/work/file"), large ? megabytes : QByteArray("x"));
        const struct timespec times[2] = {{now - days * 86400, 0}, {now - days * 86400, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(place.path(name)).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    KeptVersions::prune(place.path(), KeptVersions::bound(), place.path(QStringLiteral("spared")));
    QStringList left = QDir(place.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    left.sort();
    // spared (3) + small + newer (3) fit in 7; older does not; old is past 30 days.
    EXPECT_EQ(left, (QStringList{QStringLiteral("newer"), QStringLiteral("small"), QStringLiteral("spared")}));

    // Without settings the defaults hold: 30 days, and room enough for these.
    UserDefaults::standard().remove(KeptVersions::daysKey);
    UserDefaults::standard().remove(KeptVersions::limitKey);
    KeptVersions::prune(place.path(), KeptVersions::bound());
    left = QDir(place.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("newer"), QStringLiteral("small")}));
}

TEST(KeptVersionsAsUser, HoldForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("KeptVersions/*:KeptVersionsBound.*"));
}

}  // namespace
