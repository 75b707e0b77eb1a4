/*
 * Checks that writes, renames and exchanges of a file either take full effect or leave the old
 * content in place. Most tests do the operation in a fresh temporary folder, then read the target
 * back and list the folder, because a forgotten temporary file would show only in the listing. The
 * interrupted write runs in a forked child, so that its file-size limit cannot affect the test
 * process.
 */
#include "base/AtomicFile.h"
#include "base/FileError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The marker keeps a file that cannot be opened distinct from one that is empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden entries are included so that a leftover with a dot name is not overlooked.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The mask drops the file-type bits and keeps the permission, set-id and sticky bits. If stat
// fails, the zeroed struct gives mode 0, which matches none of the expected modes.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

}  // namespace

TEST(AtomicFile, WritesANewFileAndReplacesAnOldOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("workspace.json"));
    atomicfile::write(path, "first");
    EXPECT_EQ(readAll(path), "first");
    atomicfile::write(path, "second, longer");
    EXPECT_EQ(readAll(path), "second, longer");
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("workspace.json")});
}

// A name as long as a name may be (255 bytes, in one- and three-byte
// characters) is written and rewritten like a short one, leaving only itself.
TEST(AtomicFile, ANameOfTheLongestLengthIsWrittenAndRewritten)
{
    struct Row {
        const char* name;
        QString file;
    };
    // The limit counts encoded bytes, not characters: 251 + 4 = 255 for latin, 85 * 3 = 255 for
    // chinese, and 1 + 84 * 3 + 1 = 254 for mixed. A temporary name made by lengthening the
    // target's would not fit.
    const Row rows[] = {
        {"short", QStringLiteral("notes.txt")},
        {"latin", QString(251, u'n') + QStringLiteral(".txt")},
        {"chinese", QString(85, u'报')},
        {"mixed", QStringLiteral("a") + QString(84, u'报') + QStringLiteral("b")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_LE(QFile::encodeName(row.file).size(), 255);
        QTemporaryDir dir;
        const QString path = dir.filePath(row.file);
        ASSERT_NO_THROW(atomicfile::write(path, "first"));
        ASSERT_NO_THROW(atomicfile::write(path, "second"));
        EXPECT_EQ(readAll(path), "second");
        EXPECT_EQ(folderEntries(dir.path()), QStringList{row.file});
    }
}

TEST(AtomicFile, RewriteKeepsTheTargetsModeBits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.sh"));
    atomicfile::write(path, "#!/bin/sh\necho hi\n");
    ::chmod(QFile::encodeName(path).constData(), 0750);
    // Replacing a file puts a new one in its place, so the 0750 set above survives only if write()
    // carries it over.
    atomicfile::write(path, "#!/bin/sh\necho bye\n");
    EXPECT_EQ(modeOf(path), mode_t(0750));

    const QString fresh = dir.filePath(QStringLiteral("secret.json"));
    atomicfile::write(fresh, "{}", {.mode = 0600});
    EXPECT_EQ(modeOf(fresh), mode_t(0600));
}

TEST(AtomicFile, NoReplaceRefusesAnExistingTarget)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    // With nothing there yet, noReplace still creates the file; only the second write has to fail.
    atomicfile::write(path, "keep", {.noReplace = true});
    try {
        atomicfile::write(path, "clobber", {.noReplace = true});
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    EXPECT_EQ(readAll(path), "keep");
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("a.txt")});

    const QString other = dir.filePath(QStringLiteral("b.txt"));
    atomicfile::write(other, "b");
    // A refused rename must leave both files as they were, source included.
    EXPECT_THROW(atomicfile::renameNoReplace(other, path), FileError);
    EXPECT_EQ(readAll(path), "keep");
    EXPECT_EQ(readAll(other), "b");
}

TEST(AtomicFile, MissingFolderFailsWithoutLeavingAnything)
{
    QTemporaryDir dir;
    EXPECT_THROW(atomicfile::write(dir.filePath(QStringLiteral("no/such/file")), "x"), FileError);
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
}

// The write fails for real half way (the file-size limit stops it with EFBIG):
// the old file stays whole and no temporary file is left behind.
TEST(AtomicFile, InterruptedWriteLeavesTheOldFileAndNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("workspace.json"));
    const QByteArray old(1000, 'o');
    atomicfile::write(path, old);

    // The child shares the folder with the parent and leaves through _exit, so the QTemporaryDir
    // destructor does not run there and delete what the parent still has to check.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit of 4096 bytes lies above the old file's 1000 and far below the 1,048,576 about
        // to be written, so the write starts and then breaks off. SIGXFSZ is ignored because it
        // would otherwise kill the child before write() could report the error.
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            atomicfile::write(path, QByteArray(1 << 20, 'n'));
            ::_exit(0);
        } catch (const FileError& error) {
            ::_exit(error.isNoSpace() ? 42 : 43);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 42 means the failure counted as lack of space, 43 some other FileError, and 0 that the write
    // went through.
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("workspace.json")});
}

TEST(AtomicFile, ExchangeChecksTheFileItSwappedOutAndUndoesOnRefusal)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    atomicfile::write(path, "mine");
    ::chmod(QFile::encodeName(path).constData(), 0640);

    QByteArray seen;
    // The callback gets a descriptor of the displaced file after the swap, so it judges exactly
    // what was replaced, with no gap for a change between check and swap.
    atomicfile::exchange(path, "earlier", [&](int displaced) {
        char buffer[16] = {};
        seen = QByteArray(buffer, int(::read(displaced, buffer, sizeof buffer)));
    });
    EXPECT_EQ(seen, "mine") << "the check reads the file that was in place";
    EXPECT_EQ(readAll(path), "earlier");
    EXPECT_EQ(modeOf(path), mode_t(0640));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("notes.txt")});

    // The callback refuses by throwing. Its own exception type must come through, after the old
    // content is back in place.
    EXPECT_THROW(atomicfile::exchange(path, "other", [](int) { throw std::runtime_error("changed"); }),
                 std::runtime_error);
    EXPECT_EQ(readAll(path), "earlier") << "a refused check swaps back";
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("notes.txt")});

    // An exchange needs an existing target: unlike write(), it must fail here and not create the
    // file.
    EXPECT_THROW(atomicfile::exchange(dir.filePath(QStringLiteral("none.txt")), "x", [](int) {}), FileError);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("notes.txt")});
}
