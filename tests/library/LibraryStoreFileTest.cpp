// Opening the library and its one write path.

#include "LibraryStoreSupport.h"

#include "base/Clock.h"
#include "support/ChildRows.h"
#include "support/OrdinaryUser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace librarytest;

namespace {

// The text a refused change fails with. It differs from the one issue() shows after a failed read,
// which begins with a shorter sentence and a line break.
const QString kReadFailed = QStringLiteral("资料索引读取失败，请先恢复原索引。");

// A missing index is a normal first start, not a read failure. Opening creates nothing on disk,
// not even the root folder; the first change does.
TEST(LibraryStoreFile, MissingIndexOpensEmptyAndFirstChangeWritesIt)
{
    Library library;
    EXPECT_FALSE(library->issue());
    EXPECT_FALSE(library->readFailed());
    EXPECT_FALSE(QFileInfo::exists(library.root()));
    const LibrarySpaceGroup space = run(library->addSpace(QStringLiteral("工作")));
    const LibraryIndex onDisk = LibraryIndex::decode(readAll(library.indexPath()));
    EXPECT_EQ(onDisk, library->index());
    EXPECT_EQ(onDisk.spaces, QList<LibrarySpaceGroup>{space});
    // Reopening drops the state in memory, so this compares what was loaded from disk with what
    // was written.
    library.reopen();
    EXPECT_EQ(library->index(), onDisk);
}

// Expects a library that was reopened on an index it could not read. The argument before holds the
// bytes that must still be there after every attempt; for a folder in the index's place it is
// empty.
void expectEveryChangeRefused(Library& library, const QByteArray& before)
{
    EXPECT_TRUE(library->readFailed());
    ASSERT_TRUE(library->issue());
    EXPECT_TRUE(library->issue()->startsWith(QStringLiteral("资料索引读取失败。\n")));
    EXPECT_EQ(failure(library->addSpace(QStringLiteral("a"))), kReadFailed);
    EXPECT_EQ(failure(library->create(MaterialTemplate::checklist, QStringLiteral("清单"))), kReadFailed);
    // The source file lies outside the library's root, so it does not show up when a caller lists
    // that folder.
    const QString source = library.dir.filePath(QStringLiteral("in.txt"));
    writeAll(source, "x");
    EXPECT_EQ(failure(library->importFile(source)), kReadFailed);
    LibraryDriveSource drive{QStringLiteral("d"), QStringLiteral("n"), std::nullopt,
                             *StoredUrl::parse(QStringLiteral("https://drive.google.com/d")), std::nullopt};
    EXPECT_EQ(failure(library->saveDriveReference(drive)), kReadFailed);
    EXPECT_TRUE(library.itemFolders().isEmpty());
    EXPECT_EQ(readAll(library.indexPath()), before);
}

// An index that does not decode stays where it is, byte for byte, and nothing
// starts a new one beside it: every document comes back once it is restored.
TEST(LibraryStoreFile, UndecodableIndexIsLeftAloneAndRefusesEveryChange)
{
    // An empty file counts as damaged, unlike a missing one: treating it as a fresh library would
    // let the next change overwrite it.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"bad item", R"({"spaces":[],"items":[{"id":"x"}]})"},
        {"not JSON", "{\"spaces\":[],\"items\":["},
        {"no items key", R"({"spaces":[]})"},
        {"an array", "[]"},
        {"empty file", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Library library;
        writeAll(library.indexPath(), row.bytes);
        library.reopen();
        EXPECT_TRUE(library->index().items.isEmpty());
        expectEveryChangeRefused(library, row.bytes);
        // Hidden entries are listed too, so a backup or temporary file left beside the index would
        // be noticed.
        EXPECT_EQ(QDir(library.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("library.json")});
        // A second start reads the same file and refuses the same way.
        library.reopen();
        EXPECT_TRUE(library->readFailed());
        EXPECT_EQ(readAll(library.indexPath()), row.bytes);
    }
}

TEST(LibraryStoreFile, UnreadableIndexRefusesEveryChange)
{
    Library library;
    // A folder where the file should be cannot be read (nor moved aside as a file).
    QDir().mkpath(library.indexPath());
    library.reopen();
    expectEveryChangeRefused(library, QByteArray());
    EXPECT_TRUE(QFileInfo(library.indexPath()).isDir());
}

TEST(LibraryStoreFile, IndexWithoutReadPermissionRefusesEveryChange)
{
    // Root can read a file whatever its mode, so the check would prove nothing here. The child
    // runs with another user id, does not enter this branch again, and carries out the test below.
    if (::geteuid() == 0) {
        // File modes do not keep root out: the same test runs again as an unprivileged user.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "file modes do not keep root out, and setpriv is missing";
        QTemporaryDir runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        ASSERT_TRUE(testsupport::giveOrdinaryUserRuntime(environment, runtime.path()));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter has to match this test's full name, so renaming the test means changing it
        // here as well.
        child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                              QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_filter=LibraryStoreFile.IndexWithoutReadPermissionRefusesEveryChange")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        // The exit code alone is not enough, because a filter that matches no test also exits with
        // 0. The expected summary line is therefore handed over too.
        testsupport::judgeChildRows(child.exitCode(), output, QStringLiteral("[  PASSED  ] 1 test"));
        return;
    }
    Library library;
    const QByteArray bytes = R"({"spaces":[],"items":[]})";
    writeAll(library.indexPath(), bytes);
    // The file has no permissions only while the store reads it. They are restored before the
    // checks, which need to read the bytes, and the store must go on refusing although the file is
    // readable again by then.
    QFile::setPermissions(library.indexPath(), QFileDevice::Permissions());
    library.reopen();
    QFile::setPermissions(library.indexPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    expectEveryChangeRefused(library, bytes);
}

// Keeps writes above limit bytes failing with EFBIG while it lives.
class FileSizeLimit {
public:
    // The signal is ignored first, since by default SIGXFSZ ends the process and the write would
    // never return EFBIG. The limit holds for the whole process, so keep the scope of this object
    // small.
    explicit FileSizeLimit(rlim_t limit)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        // Only the soft limit goes down; a process without privileges may raise it again up to the
        // unchanged hard limit.
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undone in reverse order, so that the signal stays ignored until the limit is lifted.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

TEST(LibraryStoreFile, FailedWriteLeavesFileMemoryAndFilesAsTheyWere)
{
    Library library;
    const LibrarySpaceItem first = run(library->create(MaterialTemplate::blank, QStringLiteral("一")));
    // The size of this one-item index becomes the write limit. A second item makes the index
    // longer, and so does the rename, whose title grows from one character to eight, or from 3 to
    // 24 UTF-8 bytes.
    const QByteArray before = readAll(library.indexPath());
    const LibraryIndex memory = library->index();
    const QStringList folders = library.itemFolders();
    QString message;
    {
        // Room for the small page, not for the longer index.
        FileSizeLimit limit(rlim_t(before.size()));
        message = failure(library->create(MaterialTemplate::blank, QStringLiteral("二")));
        const QString rename = failure(library->rename(first, QStringLiteral("一一一一一一一一")));
        EXPECT_FALSE(rename.isEmpty());
    }
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(library->index(), memory);
    EXPECT_EQ(readAll(library.indexPath()), before);
    // The failed create must not leave a folder behind for an item the index does not have.
    EXPECT_EQ(library.itemFolders(), folders);
    // Lists hidden files as well, so an unfinished temporary index would show up here.
    const QStringList leftovers = QDir(library.root()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(leftovers, QStringList{QStringLiteral("library.json")});
}

TEST(LibraryStoreFile, ConcurrentChangesAreSerialised)
{
    Library library;
    // Neither change is awaited before the other starts: both must land.
    auto a = library->addSpace(QStringLiteral("甲"));
    // If each change saved its own copy of the old index, the later write would drop the earlier
    // space. The count is therefore checked both in memory and on disk.
    auto b = library->addSpace(QStringLiteral("乙"));
    run(std::move(a));
    run(std::move(b));
    EXPECT_EQ(library->index().spaces.size(), 2);
    EXPECT_EQ(LibraryIndex::decode(readAll(library.indexPath())).spaces.size(), 2);
}

}  // namespace
