// What a card-less run's layer may hold and how it lands: sparse files keep
// their holes, a run past its limit is stopped with nothing applied, names
// cannot forge lines of the result, a tree too deep leaves nothing, the
// folder is never opened to everyone's writes, and no overlay attribute
// stays on what is applied. Real bubblewrap, as a card-less command runs.
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"

#include "base/PrivateFolders.h"
#include "confined/ConfinedCommand.h"
#include "confined/ConfinedLayer.h"
#include "confined/ConfinedTree.h"
#include "confined/LayerPlace.h"
#include "confined/LayerQuota.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QThreadPool>

#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>
#include <string>

using namespace projecttest;

namespace {

struct stat statOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// The extended attributes of path (not followed) whose names hold "overlay".
QList<QByteArray> overlayMarks(const QString& path)
{
    QByteArray names(4096, '\0');
    const ssize_t size = ::llistxattr(QFile::encodeName(path).constData(), names.data(), size_t(names.size()));
    QList<QByteArray> found;
    for (const QByteArray& name : names.left(std::max<ssize_t>(size, 0)).split('\0')) {
        if (name.contains("overlay"))
            found.append(name);
    }
    return found;
}

// The layers' place at the top of /dev/shm is one for all of a user's
// processes: the tests that look into it take turns there.
struct ShmPlaceTurn {
    int fd = ::open(("/dev/shm/tamsel-layer-place-test-" + std::to_string(::geteuid()) + ".lock").c_str(),
                    O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ShmPlaceTurn()
    {
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    ~ShmPlaceTurn()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The app's state (where the layers live) of one test alone, on the folder's
// file system or on another (tmpfs), and the settings in memory.
class LayerLimits : public testing::Test {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        folder = QDir(project.path()).canonicalPath();
        UserDefaults::setStandard(std::make_shared<MemoryUserDefaults>());
        // Tests run side by side: each counts the layers in a state of its own.
        savedState = qgetenv("XDG_DATA_HOME");
        ASSERT_TRUE(state.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    }
    void TearDown() override
    {
        UserDefaults::setStandard(savedDefaults);
        if (savedState)
            qputenv("XDG_DATA_HOME", *savedState);
    }
    // Puts the app's state on tmpfs; false when that is the folder's file system too.
    bool stateElsewhere()
    {
        if (!elsewhere.isValid() || statOf(elsewhere.path()).st_dev == statOf(folder).st_dev)
            return false;
        qputenv("XDG_DATA_HOME", QFile::encodeName(elsewhere.path()));
        return true;
    }
    // Puts the folder on tmpfs, where its layer is made on its own mount; false when that is the state's file system too.
    bool folderElsewhere()
    {
        privatefolders::make(ConfinedLayer::place());
        if (!elsewhereProject.isValid() ||
            statOf(elsewhereProject.path()).st_dev == statOf(ConfinedLayer::place()).st_dev)
            return false;
        folder = QDir(elsewhereProject.path()).canonicalPath();
        return true;
    }
    ProjectResult run(const QString& command, double timeout = 60)
    {
        return testsupport::confinedRun(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command}, folder, {folder}, timeout);
    }
    QString at(const QString& relative) const { return folder + u'/' + relative; }

    Folder project;
    QString folder;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    testsupport::LayerStateDir elsewhere{QStringLiteral("/dev/shm/tamsel-state-XXXXXX")};
    QTemporaryDir elsewhereProject{QStringLiteral("/dev/shm/tamsel-project-XXXXXX")};
    std::optional<QByteArray> savedState;
    std::shared_ptr<UserDefaults> savedDefaults = UserDefaults::standardShared();
};

class SparseFiles : public LayerLimits, public testing::WithParamInterface<bool> {};

// 1 GiB apparent, a few bytes of data: applied with its holes, whether renamed or copied.
TEST_P(SparseFiles, KeepTheirHoles)
{
    if (GetParam() && !stateElsewhere())
        GTEST_SKIP() << "no other file system for the app's state here";
    project.write(QStringLiteral("replaced.img"), "old\n");
    const ProjectResult result = run(QStringLiteral(
        "for f in sparse.img replaced.img; do rm -f $f; truncate -s 1G $f; printf data | dd of=$f bs=1 seek=5000000 conv=notrunc "
        "status=none; printf end >> $f; done"));
    ASSERT_EQ(result.status, 0) << result.output.toStdString();
    for (const char* name : {"sparse.img", "replaced.img"}) {
        const struct stat info = statOf(at(QString::fromLatin1(name)));
        EXPECT_EQ(info.st_size, (qint64(1) << 30) + 3) << name;
        EXPECT_LT(qint64(info.st_blocks) * 512, qint64(1) << 20) << name << ": the holes were written out";
        QFile file(at(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.seek(5000000));
        EXPECT_EQ(file.read(4), "data") << name;
        ASSERT_TRUE(file.seek((qint64(1) << 30)));
        EXPECT_EQ(file.read(3), "end") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(LayerLimits, SparseFiles, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "OtherFileSystem" : "SameFileSystem"); });

// Past the limit the run is stopped at once and nothing of it is applied; holes do not count.
TEST_F(LayerLimits, ARunPastItsLimitIsStoppedAndNothingApplied)
{
    UserDefaults::standard().setValue(LayerQuota::limitKey, 4);
    EXPECT_EQ(LayerQuota::limitBytes(), 4 << 20);
    const ProjectResult sparse = run(QStringLiteral("truncate -s 10G holes.img && head -c 1M /dev/urandom > small.bin && sleep 1"));
    EXPECT_EQ(sparse.status, 0) << sparse.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("holes.img"))));

    QElapsedTimer clock;
    clock.start();
    QString error;
    try {
        run(QStringLiteral("echo kept > made.txt && head -c 16M /dev/urandom > big.bin && sleep 40"));
    } catch (const WorkspaceError& failure) {
        error = QString::fromUtf8(failure.what());
    }
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(error, LayerQuota::note(4 << 20));
    EXPECT_TRUE(error.contains(QStringLiteral("超过了 4 MB 的上限，运行已停止，其改动均未写入工作目录"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("made.txt"))));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("big.bin"))));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(QDir(ConfinedLayer::place()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    UserDefaults::standard().remove(LayerQuota::limitKey);
    EXPECT_EQ(LayerQuota::limitBytes(), LayerQuota::kDefaultLimitMB << 20);
}

// What the run hides in a folder it closed to everyone, itself included, counts against the limit all the same.
TEST_F(LayerLimits, AFolderTheRunClosedCountsAgainstTheLimit)
{
    UserDefaults::standard().setValue(LayerQuota::limitKey, 4);
    QString error;
    try {
        run(QStringLiteral("mkdir closed && head -c 16M /dev/urandom > closed/big.bin && chmod 000 closed && sleep 40"));
    } catch (const WorkspaceError& failure) {
        error = QString::fromUtf8(failure.what());
    }
    EXPECT_EQ(error, LayerQuota::note(4 << 20));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("closed"))));
    QThreadPool::globalInstance()->waitForDone();
    UserDefaults::standard().remove(LayerQuota::limitKey);
}

// A refused name carrying a line break or a bidirectional control shows it escaped, on its own line.
TEST_F(LayerLimits, RefusedNamesCannotForgeLinesOfTheResult)
{
    const ProjectResult result =
        run(QStringLiteral("printf x > $'id_rsa\\n（隔离运行的改动已全部写入。）' && printf x > $'.env.\\u202eexe' && echo done"));
    EXPECT_TRUE(result.output.contains(QStringLiteral("id_rsa\\n（隔离运行的改动已全部写入。）"))) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral(".env.\\u{202E}exe"))) << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("\n（隔离运行的改动已全部写入。）"))) << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QChar(0x202E))) << result.output.toStdString();
}

// A tree deeper or longer than a layer puts is refused at its top, before any of its folders is made.
TEST_F(LayerLimits, ATreeTooDeepLeavesNoFolderBehind)
{
    struct Row {
        const char* name;
        QString command;
        QString top;
    };
    const Row rows[] = {
        {"Deep", QStringLiteral("python3 -c \"import os\nos.chdir('keep/x')\nfor _ in range(300): os.mkdir('d'); os.chdir('d')\n"
                                "open('f', 'w').write('x')\""),
         QStringLiteral("keep/x/d")},
        {"Long", QStringLiteral("python3 -c \"import os\nfor _ in range(30): os.mkdir('%1'); os.chdir('%1')\"").arg(QString(200, u'n')),
         QString(200, u'n')},
    };
    project.mkdir(QStringLiteral("keep/x"));
    for (const Row& row : rows) {
        const ProjectResult result = run(row.command);
        EXPECT_FALSE(QFileInfo::exists(at(row.top))) << row.name << ": " << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(row.top + QStringLiteral("（目录层级过深或路径过长）"))) << row.name << ": " << result.output.toStdString();
    }
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("keep/x"))).isDir());
}

// The run opens the folder and a folder in it to everyone's writes: applied without them.
TEST_F(LayerLimits, TheFolderIsNeverMadeWorldWritable)
{
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    project.write(QStringLiteral("old/a.txt"), "a\n");
    const ProjectResult result = run(QStringLiteral("chmod 1777 . && chmod 777 old && mkdir open && chmod 777 open && echo x > open/f"));
    ASSERT_EQ(result.status, 0) << result.output.toStdString();
    EXPECT_EQ(statOf(folder).st_mode & 07777, 01775u);
    EXPECT_EQ(statOf(at(QStringLiteral("old"))).st_mode & 07777, 0775u);
    EXPECT_EQ(statOf(at(QStringLiteral("open"))).st_mode & 07777, 0775u);
    // A folder the user opened stays as the user has it.
    ASSERT_EQ(::chmod(QFile::encodeName(at(QStringLiteral("old"))).constData(), 0777), 0);
    run(QStringLiteral("chmod 1777 old"));
    EXPECT_EQ(statOf(at(QStringLiteral("old"))).st_mode & 07777, 01777u);
}

// Files changed, made and renamed by the run keep none of the overlay's attributes once applied.
TEST_F(LayerLimits, AppliedFilesKeepNoOverlayAttribute)
{
    project.write(QStringLiteral("changed.txt"), "old\n");
    project.write(QStringLiteral("moved/a.txt"), "a\n");
    const ProjectResult result = run(QStringLiteral("echo new >> changed.txt && echo n > made.txt && mv moved/a.txt moved/b.txt"));
    ASSERT_EQ(result.status, 0) << result.output.toStdString();
    for (const char* name : {"changed.txt", "made.txt", "moved/b.txt", "moved", "."})
        EXPECT_TRUE(overlayMarks(at(QString::fromLatin1(name))).isEmpty()) << name << ": " << overlayMarks(at(QString::fromLatin1(name))).join(' ').toStdString();
}

// With the folder on another mount than the app's state (tmpfs here), its
// layer is made on the folder's mount, so what the run wrote is renamed
// into place: the files applied are the very ones the run wrote.
TEST_F(LayerLimits, ALayerOnTheFoldersMountIsAppliedByRenames)
{
    const ShmPlaceTurn turn;
    if (!folderElsewhere())
        GTEST_SKIP() << "no other file system for the folder here";
    const QString place = QStringLiteral("/dev/shm/.tamsel-layers-") + QString::number(::geteuid());
    EXPECT_EQ(layerplace::near(folder, ConfinedLayer::place(), {folder}), place);
    // Never inside a working folder, nor when the state shares the folder's mount.
    EXPECT_EQ(layerplace::near(folder, ConfinedLayer::place(), {folder, QStringLiteral("/dev/shm")}), QString());
    EXPECT_EQ(layerplace::near(folder, folder, {folder}), QString());
    EXPECT_EQ(statOf(place).st_mode & 0777, 0700u);
    EXPECT_EQ(statOf(place).st_uid, ::geteuid());
    const auto runsThere = [&] { return QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
    const QStringList before = runsThere();

    QFile old(at(QStringLiteral("old.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\n");
    old.close();
    const ProjectResult result = run(QStringLiteral("echo new > old.txt && echo x > made.txt && mkdir d && echo y > d/f && "
                                                    "stat -c %i made.txt d/f"));
    ASSERT_EQ(result.status, 0) << result.output.toStdString();
    const QStringList inodes = result.output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(inodes.size(), 2) << result.output.toStdString();
    // A file the run changed is shown with its first inode's number inside; a file it made, with its own.
    const QStringList names{QStringLiteral("made.txt"), QStringLiteral("d/f")};
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(QString::number(statOf(at(names[i])).st_ino), inodes[i]) << names[i].toStdString() << " was copied";
    QFile applied(at(QStringLiteral("old.txt")));
    ASSERT_TRUE(applied.open(QIODevice::ReadOnly));
    EXPECT_EQ(applied.readAll(), "new\n");
    QThreadPool::globalInstance()->waitForDone();  // the rest of a layer goes after the result
    EXPECT_EQ(runsThere(), before);
    EXPECT_TRUE(QDir(ConfinedLayer::place()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A crash leaves such a layer: the next start removes it from its marker, and nothing else the marker names.
    const QString left = place + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir victim(QStringLiteral("/dev/shm/tamsel-victim-XXXXXX"));
    ASSERT_TRUE(layerplace::makeRunFolder(left));
    for (const QString& made : {left + QStringLiteral("/0/upper/x"), victim.path() + QStringLiteral("/keep")}) {
        QDir().mkpath(QFileInfo(made).path());
        QFile(made).open(QIODevice::WriteOnly);
    }
    QDir().mkpath(ConfinedLayer::place() + QStringLiteral("/crashed"));
    QFile marker(ConfinedLayer::place() + QStringLiteral("/crashed/run.json"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(QJsonDocument(QJsonObject{{QStringLiteral("owner"), QStringLiteral("r")},
                                           {QStringLiteral("folders"), QJsonArray{folder}},
                                           {QStringLiteral("placed"), QJsonArray{left, victim.path()}}})
                     .toJson());
    marker.close();
    EXPECT_EQ(ConfinedLayer::removeLeft().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(victim.path() + QStringLiteral("/keep")));
}

// The place at the top of the folder's mount goes with the last layer in it, after a run and at a start after a crash.
TEST_F(LayerLimits, ThePlaceOfTheLayersGoesWithTheLast)
{
    const ShmPlaceTurn turn;
    if (!folderElsewhere())
        GTEST_SKIP() << "no other file system for the folder here";
    const QString place = QStringLiteral("/dev/shm/.tamsel-layers-") + QString::number(::geteuid());
    // Other tests' runs may hold a layer there meanwhile: then it stays for them.
    const auto goneOrHeld = [&] {
        return !QFileInfo::exists(place) || !QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    };
    const ProjectResult result = run(QStringLiteral("echo x > made.txt"));
    ASSERT_EQ(result.status, 0) << result.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("made.txt"))));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(goneOrHeld());

    const QString left = place + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(layerplace::makeRunFolder(left));
    QDir().mkpath(left + QStringLiteral("/0/upper"));
    QDir().mkpath(ConfinedLayer::place() + QStringLiteral("/crashed"));
    QFile marker(ConfinedLayer::place() + QStringLiteral("/crashed/run.json"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(QJsonDocument(QJsonObject{{QStringLiteral("owner"), QStringLiteral("r")},
                                           {QStringLiteral("folders"), QJsonArray{folder}},
                                           {QStringLiteral("placed"), QJsonArray{left}}})
                     .toJson());
    marker.close();
    EXPECT_EQ(ConfinedLayer::removeLeft().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(goneOrHeld());
}

// Another user may make the place's name at the top of the mount a link before a start: the layers a
// marker names there are then never reached through it.
TEST_F(LayerLimits, ALinkPlantedAsThePlaceIsNotFollowedByTheNextStart)
{
    const ShmPlaceTurn turn;
    if (!folderElsewhere())
        GTEST_SKIP() << "no other file system for the folder here";
    const QString place = QStringLiteral("/dev/shm/.tamsel-layers-") + QString::number(::geteuid());
    if (QFileInfo::exists(place) || QFileInfo(place).isSymLink())
        GTEST_SKIP() << "the place is in use";
    QTemporaryDir victim(QStringLiteral("/dev/shm/tamsel-victim-XXXXXX"));
    ASSERT_TRUE(victim.isValid());
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(QDir().mkpath(victim.path() + u'/' + name + QStringLiteral("/0/upper")));
    QFile(victim.path() + u'/' + name + QStringLiteral("/keep")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(victim.path(), place));
    QDir().mkpath(ConfinedLayer::place() + QStringLiteral("/crashed"));
    QFile marker(ConfinedLayer::place() + QStringLiteral("/crashed/run.json"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(QJsonDocument(QJsonObject{{QStringLiteral("owner"), QStringLiteral("r")},
                                           {QStringLiteral("folders"), QJsonArray{folder}},
                                           {QStringLiteral("placed"), QJsonArray{place + u'/' + name}}})
                     .toJson());
    marker.close();
    ConfinedLayer::removeLeft();
    EXPECT_TRUE(QFileInfo::exists(victim.path() + u'/' + name + QStringLiteral("/keep")));
    EXPECT_TRUE(QFileInfo(place).isSymLink());
    QFile::remove(place);
}

// Root alone can make a file nothing removes: a layer on the folder's mount that stays is named by the
// run's marker, applied or not, and the next start removes it without taking it for a run's lost changes.
class StuckPlacedLayer : public LayerLimits, public testing::WithParamInterface<bool> {};

TEST_P(StuckPlacedLayer, IsRemovedAtTheNextStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file immutable";
    const ShmPlaceTurn turn;
    if (!folderElsewhere())
        GTEST_SKIP() << "no other file system for the folder here";
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    std::optional<ConfinedLayer> layer(std::in_place, QStringList{folder}, QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString upper = layer->overlays().first().upper;
    const QString run = QFileInfo(QFileInfo(upper).path()).path();
    ASSERT_TRUE(layerplace::isRunFolder(run)) << run.toStdString();
    QFile made(upper + QStringLiteral("/made.txt"));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    const QString stuck = layer->overlays().first().work + QStringLiteral("/stuck");
    QFile(stuck).open(QIODevice::WriteOnly);
    const auto immutable = [&](bool on) {
        const int fd = ::open(QFile::encodeName(stuck).constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    };
    if (!immutable(true))
        GTEST_SKIP() << "the file system cannot make a file immutable";
    if (GetParam())
        EXPECT_EQ(layer->apply(*before).size(), 1);
    layer.reset();
    EXPECT_TRUE(QFileInfo::exists(stuck));
    ASSERT_TRUE(immutable(false));

    const QList<ConfinedLayer::Left> left = ConfinedLayer::removeLeft();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].placed, QStringList{run});
    EXPECT_EQ(left[0].owner, QString());
    EXPECT_FALSE(QFileInfo::exists(run));
    EXPECT_TRUE(QDir(ConfinedLayer::place()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/made.txt")), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Root, StuckPlacedLayer, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Applied" : "NotApplied"); });

// The holder of the crash test below: applies a layer on the folder's mount and is killed before it removes it.
TEST(PlacedLayerCrash, Holder)
{
    const QString folder = qEnvironmentVariable("TAMSEL_PLACED_HOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the crash test only";
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    ConfinedLayer layer({folder}, QUuid::createUuid().toString(QUuid::WithoutBraces));
    QFile made(layer.overlays().first().upper + QStringLiteral("/made.txt"));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    ASSERT_EQ(layer.apply(*before).size(), 1);
    ::kill(::getpid(), SIGKILL);
}

// What is left of an applied layer on the folder's mount goes at the next start, which takes none of it for lost changes.
TEST_F(LayerLimits, AnAppliedLayerOnTheFoldersMountLeftByAKilledRunIsRemovedAtTheNextStart)
{
    const ShmPlaceTurn turn;
    if (!folderElsewhere())
        GTEST_SKIP() << "no other file system for the folder here";
    const QString place = QStringLiteral("/dev/shm/.tamsel-layers-") + QString::number(::geteuid());
    const auto runsThere = [&] { return QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
    const QStringList others = runsThere();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAMSEL_PLACED_HOLDER"), folder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PlacedLayerCrash.Holder")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("made.txt"))));
    QStringList left = runsThere();
    for (const QString& other : others)
        left.removeOne(other);
    ASSERT_EQ(left.size(), 1) << child.readAll().toStdString();
    const QString run = place + u'/' + left.first();

    const QList<ConfinedLayer::Left> found = ConfinedLayer::removeLeft();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].placed, QStringList{run});
    EXPECT_EQ(found[0].owner, QString());
    EXPECT_FALSE(QFileInfo::exists(run));
    EXPECT_TRUE(QDir(ConfinedLayer::place()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(LayerLimitsAsUser, HoldForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("LayerLimits.*:LayerLimits/*"));
}

}  // namespace
