// Removing a tree with the user's rights, as a layer is removed: everything
// below the name goes, at any depth and through closed folders, and nothing
// a link leads to is touched.
#include "support/OrdinaryUser.h"

#include "confined/TreeRemoval.h"
#include "projects/process/DirectoryHandle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

struct RemovalRow {
    const char* name;
    // Makes what is removed as root/tree (relative to root's descriptor); outside is a folder beside it.
    std::function<void(int root, const QString& outside)> make;
    friend void PrintTo(const RemovalRow& row, std::ostream* out) { *out << row.name; }
};

void file(int dir, const char* name, mode_t mode = 0644)
{
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
}

// A chain of depth folders "d" under dir/name, each with a file, a link to outside at linkAt.
void chain(int dir, const char* name, int depth, int linkAt, const QString& outside)
{
    ASSERT_EQ(::mkdirat(dir, name, 0755), 0);
    int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < depth && fd >= 0; ++level) {
        file(fd, "f");
        if (level == linkAt)
            ASSERT_EQ(::symlinkat(QFile::encodeName(outside).constData(), fd, "out"), 0);
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);
}

// A folder to remove things from, with a folder beside it that nothing may touch: outside, holding a
// file and a closed folder.
class RemovalBeside : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/inner")));
        QFile keep(outside + QStringLiteral("/keep"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.close();
        ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(outside + QStringLiteral("/inner")).constData(), 0555), 0);
        root = DirectoryHandle(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(root.isOpen());
    }
    void TearDown() override { ::chmod(QFile::encodeName(outside + QStringLiteral("/inner")).constData(), 0755); }
    // Nothing outside went, and nothing there was opened up through a link.
    void expectOutsideUntouched() const
    {
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep")));
        EXPECT_TRUE(QFileInfo(outside + QStringLiteral("/inner")).isDir());
        EXPECT_EQ(QFileInfo(outside).permissions() & QFileDevice::WriteOther, 0);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        ASSERT_EQ(::stat(QFile::encodeName(outside + QStringLiteral("/inner")).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0555u);
    }
    bool gone(const char* name) const
    {
        struct stat info {};
        return ::fstatat(root.fd(), name, &info, AT_SYMLINK_NOFOLLOW) != 0;
    }

    QTemporaryDir dir;
    QString outside = dir.filePath(QStringLiteral("outside"));
    DirectoryHandle root;
};

class TreeRemoval : public RemovalBeside, public testing::WithParamInterface<RemovalRow> {};

TEST_P(TreeRemoval, LeavesNothingAndTouchesNothingOutside)
{
    GetParam().make(root.fd(), outside);
    if (testing::Test::HasFatalFailure())
        return;

    EXPECT_TRUE(treeremoval::remove(root.fd(), "tree"));
    EXPECT_TRUE(gone("tree"));
    expectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    TreeRemoval, TreeRemoval,
    testing::Values(
        RemovalRow{"AFile", [](int root, const QString&) { file(root, "tree"); }},
        RemovalRow{"FoldersOfFiles",
                   [](int root, const QString&) {
                       ASSERT_EQ(::mkdirat(root, "tree", 0755), 0);
                       const DirectoryHandle tree(::openat(root, "tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                       for (const char* folder : {"a", "b", "empty"}) {
                           ASSERT_EQ(::mkdirat(tree.fd(), folder, 0755), 0);
                           const DirectoryHandle inner(::openat(tree.fd(), folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                           for (int i = 0; i < 50 && std::string_view(folder) != "empty"; ++i)
                               file(inner.fd(), ("f" + std::to_string(i)).c_str());
                       }
                       ASSERT_EQ(::mkfifoat(tree.fd(), "fifo", 0600), 0);
                   }},
        // Deeper than the folders it keeps open, and deeper than a path may be long.
        RemovalRow{"ADeepChainWithALinkOutsideOnTheWay", [](int root, const QString& outside) { chain(root, "tree", 3000, 40, outside); }},
        // Closed folders and files are opened up to be emptied (root is never kept out: see the ordinary user's run).
        RemovalRow{"ClosedFolders",
                   [](int root, const QString&) {
                       ASSERT_EQ(::mkdirat(root, "tree", 0755), 0);
                       const DirectoryHandle tree(::openat(root, "tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                       chain(tree.fd(), "deep", 50, -1, {});
                       for (const auto& [name, mode] : {std::pair{"none", 0000}, std::pair{"readOnly", 0500}, std::pair{"writeOnly", 0300}}) {
                           ASSERT_EQ(::mkdirat(tree.fd(), name, 0755), 0);
                           const DirectoryHandle inner(::openat(tree.fd(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                           file(inner.fd(), "f", 0000);
                           ASSERT_EQ(::mkdirat(inner.fd(), "sub", 0755), 0);
                           const DirectoryHandle sub(::openat(inner.fd(), "sub", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                           file(sub.fd(), "g");
                           ASSERT_EQ(::fchmod(sub.fd(), mode_t(mode)), 0);
                           ASSERT_EQ(::fchmod(inner.fd(), mode_t(mode)), 0);
                       }
                       ASSERT_EQ(::fchmod(tree.fd(), 0500), 0);
                   }},
        RemovalRow{"LinksToOutside",
                   [](int root, const QString& outside) {
                       ASSERT_EQ(::mkdirat(root, "tree", 0755), 0);
                       const DirectoryHandle tree(::openat(root, "tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                       for (const QString& target : {outside, outside + QStringLiteral("/keep"), outside + QStringLiteral("/inner")})
                           ASSERT_EQ(::symlinkat(QFile::encodeName(target).constData(), tree.fd(),
                                                 QFile::encodeName(QFileInfo(target).fileName()).constData()),
                                     0);
                   }},
        RemovalRow{"TheNameIsALinkToAFolder",
                   [](int root, const QString& outside) { ASSERT_EQ(::symlinkat(QFile::encodeName(outside).constData(), root, "tree"), 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Which folder the removal is about to open is swapped for a link to outside, as another process could
// meanwhile: the k-th one entered (the name itself first, then below, then one moved up past the
// folders kept open), its folder moved aside beside it.
struct SwapRow {
    const char* name;
    int at;
    friend void PrintTo(const SwapRow& row, std::ostream* out) { *out << row.name; }
};

int g_entered = 0;
int g_swapAt = 0;
QByteArray g_outside;
bool g_swapped = false;

void swapForLink(int parent, const QByteArray& name)
{
    if (++g_entered != g_swapAt)
        return;
    g_swapped = ::renameat(parent, name.constData(), parent, (name + ".aside").constData()) == 0 &&
                ::symlinkat(g_outside.constData(), parent, name.constData()) == 0;
}

class SwappedDuringRemoval : public RemovalBeside, public testing::WithParamInterface<SwapRow> {
protected:
    void TearDown() override
    {
        treeremoval::setBeforeEnteringForTests(nullptr);
        RemovalBeside::TearDown();
    }
};

TEST_P(SwappedDuringRemoval, TheLinkGoesAndNothingItLeadsToIsTouched)
{
    chain(root.fd(), "tree", 50, -1, {});
    if (testing::Test::HasFatalFailure())
        return;
    g_entered = 0;
    g_swapAt = GetParam().at;
    g_outside = QFile::encodeName(outside);
    g_swapped = false;
    treeremoval::setBeforeEnteringForTests(swapForLink);

    const bool removed = treeremoval::remove(root.fd(), "tree");
    treeremoval::setBeforeEnteringForTests(nullptr);
    ASSERT_TRUE(g_swapped) << "the removal entered " << g_entered << " folders";
    expectOutsideUntouched();
    // Below the name, the link and the folder moved aside beside it go as well, read again once it was found full.
    if (GetParam().at > 1) {
        EXPECT_TRUE(removed);
        EXPECT_TRUE(gone("tree"));
    }
}

INSTANTIATE_TEST_SUITE_P(TreeRemoval, SwappedDuringRemoval,
                         testing::Values(SwapRow{"TheNameItself", 1}, SwapRow{"AFolderBelow", 2},
                                         SwapRow{"AFolderMovedUpPastTheFoldersKeptOpen", 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TreeRemovalAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("TreeRemoval/*"));
}

}  // namespace
