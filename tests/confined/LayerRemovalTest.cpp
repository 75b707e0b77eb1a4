// A folder a card-less run deleted is removed from the working folder with
// the user's rights. What the user saves into it while it is removed (once
// the folder's entries are read: into it, as it is never read again, or
// into a folder below, not read yet) stays, with the folders holding it
// under their own names, at any depth; the folder is then named as kept,
// and the rest of the run applied. Real bubblewrap, as a card-less command
// runs.
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/OutsideFolder.h"

#include "confined/ConfinedCommand.h"
#include "confined/LayerApply.h"
#include "confined/LayerMerge.h"
#include "confined/UnchangedRemoval.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace projecttest;

namespace {

// The chain of folders below "d/deep", deeper than the removal keeps open.
constexpr int kChain = 40;
constexpr int kSiblings = 8;

QString chain(int levels)
{
    QStringList parts(levels, QStringLiteral("l"));
    return QStringLiteral("d/deep/") + parts.join(u'/');
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// What the hooks below act on in the folder about to be removed, as the user would.
QString g_relative;

// Saves the user's file g_relative below folder, into a folder closed to writes too.
void writeMeanwhile(const QByteArray& folder)
{
    const QString file = QFile::decodeName(folder) + u'/' + g_relative;
    const QString parent = QFileInfo(file).path();
    QDir().mkpath(parent);
    const QByteArray folderPath = QFile::encodeName(parent);
    struct stat was {};
    ::stat(folderPath.constData(), &was);
    ::chmod(folderPath.constData(), was.st_mode | S_IWUSR);
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write("user\n");
    out.close();
    ::chmod(folderPath.constData(), was.st_mode & 07777);
}

// Sets or clears the immutable flag of path; false when the file system or the user cannot.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

bool g_lockedFolder = false;

void lockMeanwhile(const QByteArray& folder)
{
    g_lockedFolder = setImmutable(QFile::decodeName(folder) + u'/' + g_relative, true);
}

class LayerRemovalRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        ASSERT_TRUE(state.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
        folder = QDir(project.path()).canonicalPath();
        project.write(QStringLiteral("d/a.txt"), "a\n");
        // Siblings of the deep chain, some read after it whatever the folder's order.
        for (int i = 0; i < kSiblings; ++i)
            project.write(QStringLiteral("d/s%1.txt").arg(i), "s\n");
        project.write(QStringLiteral("d/sub/b.txt"), "b\n");
        project.write(chain(kChain) + QStringLiteral("/f"), "f\n");
        ASSERT_TRUE(outside.isValid());
        outside.write(QStringLiteral("keep"), "outside\n");
        project.link(outside.path(), QStringLiteral("d/out"));
    }
    void TearDown() override
    {
        unchangedremoval::setAfterReadingForTests(nullptr);
        qputenv("XDG_DATA_HOME", saved);
    }
    // The run deletes d and writes another file; meanwhile, when set, acts once d's removal read it.
    ProjectResult runDeletingTheFolder(void (*meanwhile)(const QByteArray&))
    {
        unchangedremoval::setAfterReadingForTests(meanwhile);
        std::optional<confinedcommand::Confinement> confinement = async::runBlocking(confinedcommand::prepare({folder}));
        if (!confinement)
            throw WorkspaceError(confinedcommand::unconfinedText());
        return async::runBlocking(confinedcommand::run(std::move(*confinement), QStringLiteral("/bin/bash"),
                                                       {QStringLiteral("-c"), QStringLiteral("chmod -R u+w d && rm -rf d && echo x > other.txt")}, folder, 60,
                                                       false, confinedcommand::Repository::hidden, CancellationToken::none(),
                                                       [this](const QList<confinedcommand::AppliedFile>& files) { applied = files; }));
    }
    // The applied record of relative, if any.
    std::optional<confinedcommand::AppliedFile> recorded(const QString& relative) const
    {
        for (const confinedcommand::AppliedFile& file : applied) {
            if (file.path == at(relative))
                return file;
        }
        return std::nullopt;
    }
    QString at(const QString& relative) const { return folder + u'/' + relative; }
    // The entries in the folder left by a removal that renamed folders.
    QStringList renamed() const
    {
        QStringList found;
        for (QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (it.fileName().startsWith(QStringLiteral(".removed")))
                found.append(path);
        }
        return found;
    }

    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    QByteArray saved;
    QList<confinedcommand::AppliedFile> applied;
    Folder project;
    testsupport::OutsideFolder outside;
    QString folder;
};

struct MeanwhileRow {
    const char* name;
    QString relative;  // what the user saves below d before its removal; empty for nothing
    bool closed = false;  // d/sub is closed to writes (0555) before the run
    friend void PrintTo(const MeanwhileRow& row, std::ostream* out) { *out << row.name; }
};

class FolderRemovedMeanwhile : public LayerRemovalRun, public testing::WithParamInterface<MeanwhileRow> {};

TEST_P(FolderRemovedMeanwhile, KeepsWhatTheUserSavedThere)
{
    const MeanwhileRow& row = GetParam();
    g_relative = row.relative;
    if (row.closed)
        ASSERT_EQ(::chmod(QFile::encodeName(at(QStringLiteral("d/sub"))).constData(), 0555), 0);
    const ProjectResult result = runDeletingTheFolder(row.relative.isEmpty() ? nullptr : writeMeanwhile);
    const std::string output = result.output.toStdString();
    ASSERT_EQ(result.status, 0) << output;
    EXPECT_EQ(readAll(outside.path(QStringLiteral("keep"))), "outside\n");
    // A folder that stays keeps its mode.
    if (row.closed)
        EXPECT_EQ(statOf(at(QStringLiteral("d/sub"))).st_mode & 07777, 0555u) << output;
    EXPECT_EQ(readAll(at(QStringLiteral("other.txt"))), "x\n") << output;
    EXPECT_EQ(renamed().join(u'\n').toStdString(), "") << output;
    const QString kept = QStringLiteral("d（") + layermerge::changedInsideReason() + QStringLiteral("）");
    // What went is recorded as removed, and only that.
    const std::optional<confinedcommand::AppliedFile> file = recorded(QStringLiteral("d/a.txt"));
    for (int i = 0; i < kSiblings; ++i)
        EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("d/s%1.txt").arg(i)))) << i << output;
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("d/a.txt")))) << output;
    ASSERT_TRUE(file) << output;
    EXPECT_EQ(file->change, LayerOutcome::Written::Change::removed);
    EXPECT_EQ(file->before, std::optional(QStringLiteral("a\n")));
    if (row.relative.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("d")))) << output;
        EXPECT_FALSE(result.output.contains(kept)) << output;
        EXPECT_TRUE(recorded(QStringLiteral("d"))) << output;
        return;
    }
    EXPECT_EQ(readAll(at(QStringLiteral("d/") + row.relative)), "user\n") << output;
    EXPECT_TRUE(result.output.contains(kept)) << output;
    EXPECT_FALSE(recorded(QStringLiteral("d"))) << output;
    EXPECT_FALSE(recorded(QStringLiteral("d/") + row.relative)) << output;
}

INSTANTIATE_TEST_SUITE_P(
    LayerRemovalRun, FolderRemovedMeanwhile,
    testing::Values(MeanwhileRow{"NothingSaved", {}}, MeanwhileRow{"AFileInTheFolder", QStringLiteral("mine.txt")},
                    MeanwhileRow{"AFileInAFolderBelow", QStringLiteral("sub/mine.txt")},
                    MeanwhileRow{"AFileInAFolderClosedToWrites", QStringLiteral("sub/mine.txt"), true},
                    MeanwhileRow{"AFileInANewFolder", QStringLiteral("made/mine.txt")},
                    MeanwhileRow{"AFileDeeperThanTheFoldersKeptOpen", chain(kChain - 2).mid(2) + QStringLiteral("/mine.txt")}),
    [](const auto& info) { return std::string(info.param.name); });

// Swaps d/sub (which the run's start saw, holding b.txt) in the folder about to be removed: moved out
// to "elsewhere" beside d, and in its place a link to it or an empty folder of the user's.
bool g_linkIn = false;
bool g_swappedIn = false;

void swapMeanwhile(const QByteArray& folder)
{
    const QString d = QFile::decodeName(folder);
    const QString elsewhere = QFileInfo(d).path() + QStringLiteral("/elsewhere");
    g_swappedIn = QDir().mkpath(elsewhere) && QDir().rename(d + QStringLiteral("/sub"), elsewhere + QStringLiteral("/sub")) &&
                  (g_linkIn ? QFile::link(QStringLiteral("../elsewhere/sub"), d + QStringLiteral("/sub")) : QDir().mkdir(d + QStringLiteral("/sub")));
}

struct SwapRow {
    const char* name;
    bool link;
    friend void PrintTo(const SwapRow& row, std::ostream* out) { *out << row.name; }
};

class FolderSwappedMeanwhile : public LayerRemovalRun, public testing::WithParamInterface<SwapRow> {};

// The removal acts with the user's rights on what is there at the moment it acts: a folder it did not
// see at the run's start, or a link to the one it saw, is neither entered nor emptied, and stays.
TEST_P(FolderSwappedMeanwhile, IsLeftAsItIs)
{
    g_linkIn = GetParam().link;
    g_swappedIn = false;
    const ProjectResult result = runDeletingTheFolder(swapMeanwhile);
    const std::string output = result.output.toStdString();
    ASSERT_TRUE(g_swappedIn) << output;
    ASSERT_EQ(result.status, 0) << output;
    EXPECT_EQ(readAll(at(QStringLiteral("elsewhere/sub/b.txt"))), "b\n") << output;
    EXPECT_EQ(readAll(outside.path(QStringLiteral("keep"))), "outside\n");
    const QFileInfo sub(at(QStringLiteral("d/sub")));
    EXPECT_EQ(sub.isSymLink(), GetParam().link) << output;
    EXPECT_TRUE(sub.isDir()) << output;
    EXPECT_TRUE(result.output.contains(QStringLiteral("d（") + layermerge::changedInsideReason() + QStringLiteral("）"))) << output;
    EXPECT_FALSE(recorded(QStringLiteral("d/sub"))) << output;
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("d/a.txt")))) << output;
    EXPECT_EQ(readAll(at(QStringLiteral("other.txt"))), "x\n") << output;
}

INSTANTIATE_TEST_SUITE_P(LayerRemovalRun, FolderSwappedMeanwhile,
                         testing::Values(SwapRow{"ALinkToTheFolderMovedOut", true}, SwapRow{"AnEmptyFolderOfTheUsers", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayerRemovalAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("LayerRemovalRun*"));
}

class StuckLayerRemoval : public LayerRemovalRun, public testing::WithParamInterface<MeanwhileRow> {};

// Root alone can make a folder nothing can be removed from (the row's, meanwhile): the refusal names that
// cause, not the folders it left full, and the folders that stay keep their names.
TEST_P(StuckLayerRemoval, SaysWhyAndRenamesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder immutable";
    const QString probe = at(QStringLiteral("probe"));
    ASSERT_TRUE(QDir().mkpath(probe));
    const bool canLock = setImmutable(probe, true);
    setImmutable(probe, false);
    QDir().rmdir(probe);
    if (!canLock)
        GTEST_SKIP() << "the file system cannot make a folder immutable";
    g_relative = GetParam().relative;
    g_lockedFolder = false;
    const ProjectResult result = runDeletingTheFolder(lockMeanwhile);
    const QString locked = at(QStringLiteral("d/") + GetParam().relative);
    setImmutable(locked, false);
    ASSERT_TRUE(g_lockedFolder) << "the removal never reached the folder it removes entry by entry";
    const std::string output = result.output.toStdString();
    EXPECT_TRUE(QFileInfo(locked).isDir()) << output;
    EXPECT_EQ(renamed().join(u'\n').toStdString(), "") << output;
    const QString reason = QStringLiteral("写入失败：") + QString::fromLocal8Bit(std::strerror(EPERM));
    EXPECT_TRUE(result.output.contains(QStringLiteral("d（") + reason + QStringLiteral("）"))) << output;
    EXPECT_EQ(readAll(at(QStringLiteral("other.txt"))), "x\n") << output;
}

INSTANTIATE_TEST_SUITE_P(Root, StuckLayerRemoval,
                         testing::Values(MeanwhileRow{"AFolderBelow", QStringLiteral("sub")},
                                         MeanwhileRow{"AFolderDeeperThanTheFoldersKeptOpen", chain(kChain - 2).mid(2)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
