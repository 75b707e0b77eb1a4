// The apply puts the files of many folders in place on a few threads: what it
// records (the changed-files list, the refusals, the journal) stays in the
// order of a walk of the layer, the journal counts every change, a folder the
// run closed is closed only once its files are in, and a folder that cannot be
// written fails alone while the others are applied.
#include "projects/ProjectFixtures.h"
#include "support/OrdinaryUser.h"

#include "confined/ApplyProgress.h"
#include "confined/ConfinedTree.h"
#include "confined/LayerApply.h"
#include "files/LandingRule.h"

#include <QSet>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

using namespace projecttest;

namespace {

// The top folder is passed as an empty path, so its entries get no leading slash: "src" stays
// "src", and "m3" under it becomes "src/m3". The tests compare these bytes with the paths in the
// outcome, which have the same form.
QByteArray join(const QByteArray& relative, const QByteArray& name)
{
    return relative.isEmpty() ? name : relative + '/' + name;
}

// The layer's entries as a walk of its listings meets them, a folder the project lacks before what it holds.
void walkOrder(const QString& layer, const QString& project, const QByteArray& relative, QList<QByteArray>& out)
{
    // A fatal assertion needs a function returning void, so the list comes back through out. The
    // listing is taken as readdir gives it, unsorted, because that order is the one the apply is
    // held to.
    DIR* dir = ::opendir(QFile::encodeName(layer + u'/' + QFile::decodeName(relative)).constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        const QByteArray path = join(relative, entry->d_name);
        // Links and plain files alike are leaves here, and a link is not followed.
        if (entry->d_type != DT_DIR) {
            out.append(path);
            continue;
        }
        // This looks at the project as it stands now, so the walk has to run before the apply.
        // Afterwards each folder the apply made would exist and be missing from the expected list.
        if (!QFileInfo::exists(project + u'/' + QFile::decodeName(path)))
            out.append(path);
        walkOrder(layer, project, path, out);
    }
    ::closedir(dir);
}

// One case of the test below. Each function is called once per folder number from 0 to folders -
// 1, so a row describes a single folder and the count makes it many.
struct OrderRow {
    const char* name;
    int folders;
    std::function<void(const Folder& project, int folder)> before;  // the project's folder before the run
    std::function<void(const Folder& layer, int folder)> run;        // what the run wrote of it
    // May be null when the user changes nothing.
    std::function<void(const Folder& project, int folder)> meanwhile;  // the user's changes during the run
    // Relative paths, spelled as the walk gives them. A path here that the walk does not meet has
    // no effect on the expected lists.
    QSet<QByteArray> refused;  // the paths refused, kept or not
    // Lets the test library print a case by its name instead of dumping the struct's bytes.
    friend void PrintTo(const OrderRow& row, std::ostream* out) { *out << row.name; }
};

// Puts the number in place of %1: at("src/m%1/file", 7) gives "src/m7/file".
QString at(const char* pattern, int folder)
{
    return QString::fromLatin1(pattern).arg(folder);
}

// The same path encoded as a file name, so that it can be matched with the bytes readdir returned.
QByteArray bytes(const char* pattern, int folder)
{
    return QFile::encodeName(at(pattern, folder));
}

// One path for each step-th folder, starting at 0. With 60 folders, a step of 7 gives 9 paths (0,
// 7, up to 56) and a step of 5 gives 12.
QSet<QByteArray> every(int folders, int step, const char* pattern)
{
    QSet<QByteArray> paths;
    for (int f = 0; f < folders; f += step)
        paths.insert(bytes(pattern, f));
    return paths;
}

class LayerApplyOrder : public testing::TestWithParam<OrderRow> {};

// The expected lists come from a walk of the layer taken before the apply, split by the row's
// refused paths. The outcome must then match them entry by entry, and the journal must match what
// the outcome says was written or kept.
TEST_P(LayerApplyOrder, RecordsAndJournalsEachEntryInTheWalksOrder)
{
    const OrderRow& row = GetParam();
    Folder project;
    Folder layer;
    QTemporaryDir journalFolder;
    const QString folder = QDir(project.path()).canonicalPath();
    for (int f = 0; f < row.folders; ++f)
        row.before(project, f);
    // The scan records the project before the run. It has to come before the user's changes below,
    // or those would count as the earlier state and not as a conflict.
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 100000);
    ASSERT_TRUE(before);
    for (int f = 0; f < row.folders; ++f)
        row.run(layer, f);
    // Calling an empty std::function throws, so rows without changes by the user are passed over.
    if (row.meanwhile) {
        for (int f = 0; f < row.folders; ++f)
            row.meanwhile(project, f);
    }
    ::chmod(QFile::encodeName(layer.path()).constData(), 0700);
    QList<QByteArray> walked;
    walkOrder(layer.path(), folder, {}, walked);
    // Splitting one walk keeps its order within both lists, so each can be compared by position.
    QList<QByteArray> written;
    QList<QByteArray> refused;
    for (const QByteArray& path : walked)
        (row.refused.contains(path) ? refused : written).append(path);

    // The journal and the kept files live in a folder of their own, so they appear neither in the
    // project nor in the layer being walked.
    const QString journal = journalFolder.filePath(QStringLiteral("journal"));
    ApplyProgress progress(journal, nullptr);
    const LayerOutcome outcome = layerapply::apply(folder, layer.path(), *before, journalFolder.filePath(QStringLiteral("kept")), &progress);

    QList<QByteArray> writtenPaths;
    QSet<QByteArray> journalled;
    for (const LayerOutcome::Written& one : outcome.written) {
        writtenPaths.append(one.path);
        // Folders made are in the outcome but have no journal line, so only files are expected
        // there.
        if (!one.folder)
            journalled.insert(one.path);
    }
    QList<QByteArray> refusedPaths;
    for (const LayerOutcome::Refusal& one : outcome.refused) {
        refusedPaths.append(one.path);
        // A refused file that was kept is journalled with a slash in front, such as
        // "/src/m0/.env", which tells it from a written one.
        if (!one.keptAt.isEmpty())
            journalled.insert('/' + one.path);
    }
    EXPECT_EQ(writtenPaths, written);
    EXPECT_EQ(refusedPaths, refused);
    // The journal names each change once, whichever thread applied it.
    QFile lines(journal);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    QList<QByteArray> names = lines.readAll().split('\n');
    // The header is taken off first. The split also leaves an empty piece after the last newline,
    // which would otherwise count as a name.
    ASSERT_TRUE(names.takeFirst().startsWith("planned "));
    names.removeAll(QByteArray());
    // The sizes are compared as well as the sets, since a set alone would hide a change journalled
    // twice. The order of the lines is left free.
    EXPECT_EQ(names.size(), journalled.size());
    EXPECT_EQ(QSet<QByteArray>(names.begin(), names.end()), journalled);
}

const auto fourFiles = [](const Folder& project, int f) {
    for (int i = 0; i < 4; ++i)
        project.write(at("src/m%1/file", f) + QString::number(i), "before\n");
};
// file3 is left out of the layer, so each folder yields four entries: three changed files and a
// new one. The folders themselves are in the project already and are not listed.
const auto threeChangedOneMade = [](const Folder& layer, int f) {
    for (int i = 0; i < 3; ++i)
        layer.write(at("src/m%1/file", f) + QString::number(i), "after\n");
    layer.write(at("src/m%1/made", f), "made\n");
};

// The last argument names each test after its row, so row names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    LayerApply, LayerApplyOrder,
    testing::Values(
        OrderRow{"ChangedFilesInManyFolders", 60, fourFiles, threeChangedOneMade, nullptr, {}},
        OrderRow{"NewTreesBesideChangedFolders", 40, fourFiles,
                 [](const Folder& layer, int f) {
                     threeChangedOneMade(layer, f);
                     // Each number adds six entries: the folders new, new/a and new/a/b, and the
                     // files deep, top and the one beside them. With the four changed files that
                     // makes 400 written entries for 40 folders, 280 of them files to journal.
                     layer.write(at("new%1/a/b/deep", f), "deep\n");
                     layer.write(at("new%1/a/top", f), "top\n");
                     layer.write(at("top%1", f), "top\n");
                 },
                 nullptr, {}},
        OrderRow{"RefusedAndKeptAmongThem", 60, fourFiles,
                 [](const Folder& layer, int f) {
                     threeChangedOneMade(layer, f);
                     if (f % 7 == 0)
                         layer.write(at("src/m%1/.env", f), "KEY=1\n");
                 },
                 [](const Folder& project, int f) {
                     // file1 now differs both from the scan and from the run's version. Folders 0
                     // and 35 have this and a refused .env together.
                     if (f % 5 == 0)
                         project.write(at("src/m%1/file1", f), "the user's\n");
                 },
                 every(60, 7, "src/m%1/.env") + every(60, 5, "src/m%1/file1")}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened reads as empty, so it fails a comparison with any text that is not
// empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask drops the file type and keeps the permission bits. If lstat fails, the expectation is
// recorded and the zeroed struct gives mode 0.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// A folder the run closed to writes after filling it is closed once all its files are in.
TEST(LayerApplyOrder, AFolderTheRunClosedIsClosedOnceItsFilesAreIn)
{
    Folder project;
    Folder layer;
    const QString folder = QDir(project.path()).canonicalPath();
    project.write(QStringLiteral("keep"), "k\n");
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 100000);
    ASSERT_TRUE(before);
    // One folder sits at the top and one inside another new folder. Each is closed only after it
    // is filled, since an ordinary user could not add files to it at 0555.
    for (const char* box : {"box", "tree/box"}) {
        for (int i = 0; i < 300; ++i)
            layer.write(QString::fromLatin1(box) + QStringLiteral("/f%1").arg(i), "in\n");
        ::chmod(QFile::encodeName(layer.path(QString::fromLatin1(box))).constData(), 0555);
    }
    ::chmod(QFile::encodeName(layer.path()).constData(), 0700);
    const LayerOutcome outcome = layerapply::apply(folder, layer.path(), *before);
    EXPECT_TRUE(outcome.refused.isEmpty()) << layerapply::displayPath(outcome.refused.value(0).path).toStdString() << " "
                                           << outcome.refused.value(0).reason.toStdString();
    for (const char* box : {"box", "tree/box"}) {
        const QString path = folder + u'/' + QString::fromLatin1(box);
        EXPECT_EQ(modeOf(path), 0555u) << box;
        // Mode 0555 still allows listing. The folder is opened again afterwards so that its files
        // can be deleted.
        EXPECT_EQ(QDir(path).entryList(QDir::Files).size(), 300) << box;
        ::chmod(QFile::encodeName(path).constData(), 0700);
    }
    EXPECT_EQ(outcome.applied, 603);  // the files and the three folders made
}

// The journal's count is every change the layer holds: also those below a folder the guards refuse whole, which
// the landing rule looks no further into, and those of a folder the run left unreadable, which keeps its mode.
TEST(LayerApplyOrder, TheJournalCountsEveryChangeTheLayerHolds)
{
    Folder project;
    Folder layer;
    QTemporaryDir journalFolder;
    const QString folder = QDir(project.path()).canonicalPath();
    project.write(QStringLiteral("keep"), "k\n");
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 100000);
    ASSERT_TRUE(before);
    // These three entries sit under a folder refused as one, so they give a single refusal but
    // three planned changes.
    layer.write(QStringLiteral(".husky/pre-commit"), "#!/bin/sh\n");
    layer.write(QStringLiteral(".husky/_/husky.sh"), "x\n");
    layer.link(QStringLiteral("pre-commit"), QStringLiteral(".husky/post-checkout"));
    // The folder is then set to 0300: files in it can be opened by name, but an ordinary user
    // cannot list it.
    for (int i = 0; i < 5; ++i)
        layer.write(QStringLiteral("sealed/f%1").arg(i), "in\n");
    ::chmod(QFile::encodeName(layer.path(QStringLiteral("sealed"))).constData(), 0300);
    layer.write(QStringLiteral("src/a"), "a\n");
    layer.write(QStringLiteral("src/deep/b"), "b\n");
    ::chmod(QFile::encodeName(layer.path()).constData(), 0700);

    const QString journal = journalFolder.filePath(QStringLiteral("journal"));
    ApplyProgress progress(journal, nullptr);
    const LayerOutcome outcome = layerapply::apply(folder, layer.path(), *before, journalFolder.filePath(QStringLiteral("kept")), &progress,
                                                   {{".husky", landingrule::hooksReason()}});
    ASSERT_EQ(outcome.refused.size(), 1);
    EXPECT_EQ(outcome.refused[0].path, ".husky");
    EXPECT_EQ(outcome.refused[0].reason, landingrule::hooksReason());
    // This ten is not the journal's ten. Here it is sealed, src and src/deep with their seven
    // files; the journal plans those seven files and the three hook entries, and no folders.
    EXPECT_EQ(outcome.applied, 10);  // seven files and three folders
    const QString sealed = project.path(QStringLiteral("sealed"));
    EXPECT_EQ(modeOf(sealed), 0300u);
    // Search permission is enough to open a file by its known name, so the contents are read while
    // the folder is still at 0300.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(readAll(sealed + QStringLiteral("/f%1").arg(i)), "in\n") << i;
    ::chmod(QFile::encodeName(sealed).constData(), 0700);
    EXPECT_EQ(readAll(project.path(QStringLiteral("src/deep/b"))), "b\n");
    QFile lines(journal);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    EXPECT_EQ(lines.readLine(), "planned 10\n");
    // Read back as a start after a kill reads it: the three hooks' entries are what was not applied.
    const std::optional<ApplyProgress::Partial> partial = ApplyProgress::read(journal, layer.path(), folder);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->planned, 10);
    EXPECT_EQ(partial->applied, 7);
    EXPECT_EQ(partial->notApplied.size(), 3);
}

// A folder of the user's that cannot be written (closed before the run) refuses each of its files, named
// in the walk's order; every other folder's files are applied.
TEST(LayerApplyOrder, AFolderThatCannotBeWrittenFailsAloneWhileTheOthersAreApplied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file modes do not keep root out; LayerApplyOrderAsUser runs this as an ordinary user";
    Folder project;
    Folder layer;
    const QString folder = QDir(project.path()).canonicalPath();
    for (int f = 0; f < 30; ++f)
        fourFiles(project, f);
    for (int i = 0; i < 4; ++i)
        project.write(QStringLiteral("src/locked/file%1").arg(i), "before\n");
    // Closed after its files are in and before the scan, so the scan sees the closed mode as the
    // user's own state.
    ASSERT_EQ(::chmod(QFile::encodeName(project.path(QStringLiteral("src/locked"))).constData(), 0555), 0);
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 100000);
    ASSERT_TRUE(before);
    for (int f = 0; f < 30; ++f)
        threeChangedOneMade(layer, f);
    for (int i = 0; i < 3; ++i)
        layer.write(QStringLiteral("src/locked/file%1").arg(i), "after\n");
    // The layer's copy then gets the same 0555, so it asks for no change of mode, and it stays
    // readable for the walk.
    layer.write(QStringLiteral("src/locked/made"), "made\n");
    ::chmod(QFile::encodeName(layer.path(QStringLiteral("src/locked"))).constData(), 0555);
    ::chmod(QFile::encodeName(layer.path()).constData(), 0700);
    QList<QByteArray> walked;
    walkOrder(layer.path(), folder, {}, walked);

    const LayerOutcome outcome = layerapply::apply(folder, layer.path(), *before);
    ::chmod(QFile::encodeName(project.path(QStringLiteral("src/locked"))).constData(), 0700);
    // Built from strerror, so the expected text follows the system's own wording.
    const QString denied = QStringLiteral("写入失败：") + QString::fromLocal8Bit(std::strerror(EACCES));
    QList<QByteArray> refused;
    QList<QByteArray> written;
    // src/locked is in the project already, so the walk lists only what is in it: four refusals,
    // against 120 written entries from the 30 other folders.
    for (const QByteArray& path : walked)
        (path.startsWith("src/locked/") ? refused : written).append(path);
    QList<QByteArray> refusedPaths;
    for (const LayerOutcome::Refusal& one : outcome.refused) {
        refusedPaths.append(one.path);
        EXPECT_EQ(one.reason, denied) << one.path.toStdString();
    }
    EXPECT_EQ(refusedPaths, refused);
    QList<QByteArray> writtenPaths;
    for (const LayerOutcome::Written& one : outcome.written)
        writtenPaths.append(one.path);
    EXPECT_EQ(writtenPaths, written);
    for (int f = 0; f < 30; ++f) {
        EXPECT_EQ(readAll(project.path(at("src/m%1/file0", f))), "after\n") << f;
        EXPECT_EQ(readAll(project.path(at("src/m%1/made", f))), "made\n") << f;
    }
    // The refused files must keep their old content, not end up empty or half written.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readAll(project.path(QStringLiteral("src/locked/file%1").arg(i))), "before\n") << i;
    EXPECT_FALSE(QFileInfo::exists(project.path(QStringLiteral("src/locked/made"))));
}

TEST(LayerApplyOrderAsUser, HoldsForAnOrdinaryUser)
{
    // Two patterns are needed because tests with parameters carry the LayerApply/ prefix. Neither
    // matches this test's own suite, so it does not start itself again.
    testsupport::runAsOrdinaryUser(QStringLiteral("LayerApplyOrder.*:LayerApply/LayerApplyOrder.*"));
}

}  // namespace
