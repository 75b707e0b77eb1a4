/*
 * Runs LocalFiles::transfer on real files and folders and checks what is on the disk afterwards:
 * contents, modes, links, holes, and that no staging entry stays behind. runTransfer waits for the
 * asynchronous transfer and turns its outcome into a text and an error number. TransferTest works
 * inside one temporary folder, and CrossDeviceTest adds a second one on another file system, where
 * a move cannot be a plain rename. Two tests step in while a transfer runs: one swaps the source
 * under its name, the other cancels from the application's thread through the staging hook.
 */
#include "FileTestSupport.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFileTransfer.h"
#include "support/SwappedPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QSemaphore>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace filetest;

namespace {

// The message of a failed transfer, or "<no error>".
QString runTransfer(const QString& source, const QString& destination, bool copy,
                    CancellationToken token = CancellationToken::none(), int* code = nullptr)
{
    // Callers that pass code start it at 0, so an expected EEXIST or ENOENT has to come from this
    // transfer.
    return messageOf([&] { async::runBlocking(LocalFiles::transfer(source, destination, copy, token)); }, code);
}

// Callers pass the folder that holds the destination, which for a move across file systems is the
// one on the other device.
bool hasStagingLeft(const QString& folder)
{
    for (const QString& name : entries(folder)) {
        if (name.startsWith(QStringLiteral(".halvex-")))
            return true;
    }
    return false;
}

// A tree with a nested file, an executable, an empty folder and a link.
void makeTree(const QString& root)
{
    writeAll(root + QStringLiteral("/a.txt"), "A");
    // Nothing here creates sub beforehand; writeAll has to make the missing folders.
    writeAll(root + QStringLiteral("/sub/b.sh"), "#!/bin/sh\n");
    ::chmod(QFile::encodeName(root + QStringLiteral("/sub/b.sh")).constData(), 0755);
    QDir().mkpath(root + QStringLiteral("/empty"));
    // The relative target makes the link point into whichever tree it lies in, which expectTree
    // relies on.
    makeLink(QStringLiteral("a.txt"), root + QStringLiteral("/link"));
}

void expectTree(const QString& root)
{
    EXPECT_EQ(readAll(root + QStringLiteral("/a.txt")), "A");
    EXPECT_EQ(readAll(root + QStringLiteral("/sub/b.sh")), "#!/bin/sh\n");
    EXPECT_EQ(modeOf(root + QStringLiteral("/sub/b.sh")), 0755u);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/empty")).isDir());
    EXPECT_TRUE(isLink(root + QStringLiteral("/link")));
    // symLinkTarget returns an absolute path worked out from the link's own folder. In a copy this
    // must be the copy's a.txt; a link rewritten to an absolute path would still lead into the
    // source.
    EXPECT_EQ(QFile::symLinkTarget(root + QStringLiteral("/link")), root + QStringLiteral("/a.txt"));
}

}  // namespace

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder that goes
// away with it.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override { m_root = LocalFiles::resolved(m_dir.path()); }
    QString at(const char* relative) const { return m_root + QLatin1Char('/') + QString::fromUtf8(relative); }

    QTemporaryDir m_dir;
    QString m_root;
};

TEST_F(TransferTest, CopiesAWholeTreeKeepingModesAndLinks)
{
    makeTree(at("src"));
    EXPECT_EQ(runTransfer(at("src"), at("copy"), true), QStringLiteral("<no error>"));
    expectTree(at("copy"));
    // The source is compared as well, since a copy must leave it whole.
    expectTree(at("src"));
    EXPECT_FALSE(hasStagingLeft(m_root));
}

TEST_F(TransferTest, NeverReplacesAnExistingDestination)
{
    writeAll(at("from.txt"), "new");
    writeAll(at("to.txt"), "old");
    // A plain rename would silently replace to.txt, so the move needs the same check as the copy.
    for (bool copy : {true, false}) {
        int code = 0;
        runTransfer(at("from.txt"), at("to.txt"), copy, CancellationToken::none(), &code);
        EXPECT_EQ(code, EEXIST) << (copy ? "copy" : "move");
        EXPECT_EQ(readAll(at("to.txt")), "old");
        EXPECT_EQ(readAll(at("from.txt")), "new");
        EXPECT_FALSE(hasStagingLeft(m_root));
    }
}

TEST_F(TransferTest, CopyIntoAMissingFolderCreatesNothing)
{
    writeAll(at("from.txt"), "x");
    int code = 0;
    runTransfer(at("from.txt"), at("missing/to.txt"), true, CancellationToken::none(), &code);
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(exists(at("missing")));
}

TEST_F(TransferTest, MovesALinkAsTheLink)
{
    writeAll(at("target.txt"), "t");
    makeLink(at("target.txt"), at("link"));
    EXPECT_EQ(runTransfer(at("link"), at("moved-link"), false), QStringLiteral("<no error>"));
    EXPECT_TRUE(isLink(at("moved-link")));
    EXPECT_FALSE(exists(at("link")));
    // Moving the link must neither move nor alter the file it points to.
    EXPECT_EQ(readAll(at("target.txt")), "t");
}

// A file whose name a run keeps exchanging with a FIFO, a link to /dev/zero,
// a 10 GB sparse file or a folder while it is copied: each copy holds what it
// looked at (the file's own bytes, or the FIFO, link or folder as such) or
// fails; it never waits on the FIFO nor copies what came in its place.
TEST_F(TransferTest, ACopyTakesWhatItLookedAtWhileTheNameIsSwapped)
{
    using Kind = testsupport::SwappedPath::Kind;
    const struct {
        const char* name;
        Kind kind;
    } rows[] = {{"FIFO", Kind::pipe}, {"link to /dev/zero", Kind::zeroLink}, {"sparse file", Kind::sparse},
                {"folder", Kind::folder}};
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default, writing past the file size limit kills the process; with the signal ignored the
    // write fails with EFBIG and the copy can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    const QByteArray content = "the file's own bytes\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString stem = at("swapped-") + QString::number(int(row.kind));
        const QString source = stem + QStringLiteral(".txt");
        testsupport::SwappedPath swapped(source, content, row.kind);
        ASSERT_TRUE(swapped.made);
        // A copy that took the sparse file fails past 64 MB rather than fill the disk.
        const rlimit bounded{64 << 20, before.rlim_max};
        // Only the soft limit drops to 67,108,864 bytes. The hard limit stays, because an
        // unprivileged process could not raise it again.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &bounded), 0);
        // Also runs when an ASSERT leaves the test early, so later tests do not inherit the limit.
        const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &before); });
        int copied = 0;
        for (int i = 0; i < 150; ++i) {
            // Each try needs its own name, since an existing destination is refused.
            const QString copy = stem + QStringLiteral("-copy%1").arg(i);
            if (runTransfer(source, copy, true) != QStringLiteral("<no error>"))
                continue;
            struct stat info {};
            // lstat looks at the copy itself; stat would follow a copied link to /dev/zero.
            ASSERT_EQ(::lstat(QFile::encodeName(copy).constData(), &info), 0);
            if (S_ISREG(info.st_mode)) {
                EXPECT_EQ(readAll(copy), content) << "copy " << i;
                ++copied;
            } else {
                EXPECT_TRUE(S_ISFIFO(info.st_mode) || S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode)) << "copy " << i;
            }
        }
        // Without one regular copy the content check above would never have run and the row would
        // prove nothing.
        EXPECT_GT(copied, 0);
    }
}

// A sparse file is copied with its holes: its bytes and size, not its room.
TEST_F(TransferTest, ASparseFileIsCopiedWithItsHoles)
{
    const qint64 size = 1LL << 30;
    const QString source = at("sparse.img");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("head"), 4);
        // Growing the file by resize writes no data, so the range up to byte 536,870,912 can stay
        // a hole.
        ASSERT_TRUE(file.resize(size / 2));
        ASSERT_TRUE(file.seek(size / 2));
        ASSERT_EQ(file.write("middle"), 6);
        ASSERT_TRUE(file.resize(size));
    }
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &made), 0);
    // st_blocks counts units of 512 bytes. Only ten bytes are written, so 16 MiB or more in use
    // means the holes were filled.
    if (qint64(made.st_blocks) * 512 >= 16LL << 20)
        GTEST_SKIP() << "this file system keeps no holes";
    ASSERT_EQ(runTransfer(source, at("sparse-copy.img"), true), QStringLiteral("<no error>"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(at("sparse-copy.img")).constData(), &info), 0);
    EXPECT_EQ(qint64(info.st_size), size);
    EXPECT_LT(qint64(info.st_blocks) * 512, 16LL << 20) << "the holes were written out";
    QFile copy(at("sparse-copy.img"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.read(4), "head");
    ASSERT_TRUE(copy.seek(size / 2 - 2));
    // The ten bytes are two from the hole before, the six of "middle" and two from the hole after;
    // holes read as zeros.
    EXPECT_EQ(copy.read(10), QByteArray(2, '\0') + "middle" + QByteArray(2, '\0'));
}

TEST_F(TransferTest, CancelledAfterStagingLeavesNothing)
{
    writeAll(at("from.txt"), "x");
    CancellationToken token;
    QSemaphore cancelled;
    // The hook must run off the application's thread: it queues the cancel there and blocks until
    // it has happened, so the transfer goes on with a token surely cancelled. On the application's
    // thread acquire would wait for an event that could not run.
    LocalFiles::detail::setTransferStagedHook([&] {
        QMetaObject::invokeMethod(
            qApp, [&] { token.cancel(); cancelled.release(); }, Qt::QueuedConnection);
        cancelled.acquire();
    });
    const QString message = runTransfer(at("from.txt"), at("to.txt"), true, token);
    // The hook captures locals of this test by reference, so it has to be cleared before they go.
    LocalFiles::detail::setTransferStagedHook({});
    EXPECT_EQ(message, QStringLiteral("cancelled"));
    EXPECT_FALSE(exists(at("to.txt")));
    EXPECT_FALSE(hasStagingLeft(m_root));

    CancellationToken early;
    early.cancel();
    EXPECT_EQ(runTransfer(at("from.txt"), at("to.txt"), false, early), QStringLiteral("cancelled"));
    EXPECT_TRUE(exists(at("from.txt")));
}

class CrossDeviceTest : public TransferTest {
protected:
    // A skip or a failed ASSERT in SetUp keeps the test body from running, so there() is not
    // reached while m_other is null.
    void SetUp() override
    {
        TransferTest::SetUp();
        const QString other = otherDeviceFolder();
        if (other.isEmpty())
            GTEST_SKIP() << "no second file system to move to";
        m_other = std::make_unique<QTemporaryDir>(other + QStringLiteral("/tamsel-files-XXXXXX"));
        ASSERT_TRUE(m_other->isValid());
    }
    QString there(const char* relative) const { return m_other->path() + QLatin1Char('/') + QString::fromUtf8(relative); }

    std::unique_ptr<QTemporaryDir> m_other;
};

TEST_F(CrossDeviceTest, MovesFilesAndFoldersAcrossFileSystems)
{
    writeAll(at("file.txt"), "payload");
    EXPECT_EQ(runTransfer(at("file.txt"), there("file.txt"), false), QStringLiteral("<no error>"));
    EXPECT_EQ(readAll(there("file.txt")), "payload");
    EXPECT_FALSE(exists(at("file.txt")));

    makeTree(at("tree"));
    // rename cannot cross file systems, so the tree must be copied and the source removed; modes
    // and links have to survive that as well.
    EXPECT_EQ(runTransfer(at("tree"), there("tree"), false), QStringLiteral("<no error>"));
    expectTree(there("tree"));
    EXPECT_FALSE(exists(at("tree")));
    EXPECT_FALSE(hasStagingLeft(m_other->path()));
}

TEST_F(CrossDeviceTest, RefusesAnExistingDestinationAcrossFileSystems)
{
    writeAll(at("file.txt"), "mine");
    writeAll(there("file.txt"), "theirs");
    int code = 0;
    runTransfer(at("file.txt"), there("file.txt"), false, CancellationToken::none(), &code);
    EXPECT_EQ(code, EEXIST);
    EXPECT_EQ(readAll(there("file.txt")), "theirs");
    // The source may go only once the destination is in place, so a refused move leaves both files
    // as they were.
    EXPECT_EQ(readAll(at("file.txt")), "mine");
    EXPECT_FALSE(hasStagingLeft(m_other->path()));
}
