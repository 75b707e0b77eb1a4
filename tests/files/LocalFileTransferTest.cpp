#include "FileTestSupport.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFileTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QSemaphore>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace filetest;

namespace {

// The message of a failed transfer, or "<no error>".
QString runTransfer(const QString& source, const QString& destination, bool copy,
                    CancellationToken token = CancellationToken::none(), int* code = nullptr)
{
    return messageOf([&] { async::runBlocking(LocalFiles::transfer(source, destination, copy, token)); }, code);
}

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
    writeAll(root + QStringLiteral("/sub/b.sh"), "#!/bin/sh\n");
    ::chmod(QFile::encodeName(root + QStringLiteral("/sub/b.sh")).constData(), 0755);
    QDir().mkpath(root + QStringLiteral("/empty"));
    makeLink(QStringLiteral("a.txt"), root + QStringLiteral("/link"));
}

void expectTree(const QString& root)
{
    EXPECT_EQ(readAll(root + QStringLiteral("/a.txt")), "A");
    EXPECT_EQ(readAll(root + QStringLiteral("/sub/b.sh")), "#!/bin/sh\n");
    EXPECT_EQ(modeOf(root + QStringLiteral("/sub/b.sh")), 0755u);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/empty")).isDir());
    EXPECT_TRUE(isLink(root + QStringLiteral("/link")));
    EXPECT_EQ(QFile::symLinkTarget(root + QStringLiteral("/link")), root + QStringLiteral("/a.txt"));
}

}  // namespace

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
    expectTree(at("src"));
    EXPECT_FALSE(hasStagingLeft(m_root));
}

TEST_F(TransferTest, NeverReplacesAnExistingDestination)
{
    writeAll(at("from.txt"), "new");
    writeAll(at("to.txt"), "old");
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
    EXPECT_EQ(readAll(at("target.txt")), "t");
}

TEST_F(TransferTest, CancelledAfterStagingLeavesNothing)
{
    writeAll(at("from.txt"), "x");
    CancellationToken token;
    QSemaphore cancelled;
    LocalFiles::detail::setTransferStagedHook([&] {
        QMetaObject::invokeMethod(
            qApp, [&] { token.cancel(); cancelled.release(); }, Qt::QueuedConnection);
        cancelled.acquire();
    });
    const QString message = runTransfer(at("from.txt"), at("to.txt"), true, token);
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
    EXPECT_EQ(readAll(at("file.txt")), "mine");
    EXPECT_FALSE(hasStagingLeft(m_other->path()));
}
