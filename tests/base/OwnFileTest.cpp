/*
 * Sets up different things at one path, from a regular file to links, a FIFO, a device and a
 * folder, and checks how the program's own files are read, moved aside and saved. Each row of a
 * table makes its object in a fresh temporary folder and states the expected result. Reading has a
 * size bound and reports an outcome, while saving either replaces a regular file's content or
 * throws FileError and leaves the path alone.
 */
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/OwnFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Outcome = ownfile::Read::Outcome;

// Returns void because ASSERT_TRUE leaves the function by a plain return. The file is flushed and
// closed as it goes out of scope, so the bytes are there for the next call.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The POSIX calls take bytes. The temporary lives until the end of the calling expression, long
// enough for constData() to be passed on.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The defaults describe a refused or missing file, so rows add only what differs from that.
struct ReadRow {
    const char* name;
    std::function<void(const QString& path, const QString& dir)> make;
    Outcome outcome;
    QByteArray bytes = {};
    // True for a FIFO and a device but not for a folder, although all three give notRegular.
    bool special = false;
    // Whether keepAside moves it: a regular file at the path itself, never a link, a FIFO or a device.
    bool keptAside = false;
};

TEST(OwnFile, ReadsOnlyARegularFileWithinItsBound)
{
    // The bound passed to read() is 10 bytes: "0123456789" is exactly 10 and loads, while one more
    // byte gives tooLarge and no bytes at all, not the first ten.
    const ReadRow rows[] = {
        {"nothing there", [](const QString&, const QString&) {}, Outcome::missing},
        {"a regular file within the bound", [](const QString& path, const QString&) { put(path, "0123456789"); },
         Outcome::loaded, "0123456789", false, true},
        {"one byte past the bound", [](const QString& path, const QString&) { put(path, "0123456789A"); },
         Outcome::tooLarge, {}, false, true},
        {"a link to a regular file",
         [](const QString& path, const QString& dir) {
             put(dir + QStringLiteral("/real"), "linked");
             ::symlink(native(dir + QStringLiteral("/real")).constData(), native(path).constData());
         },
         Outcome::loaded, "linked"},
        {"a FIFO", [](const QString& path, const QString&) { ::mkfifo(native(path).constData(), 0600); },
         Outcome::notRegular, {}, true},
        {"a link to /dev/zero", [](const QString& path, const QString&) { ::symlink("/dev/zero", native(path).constData()); },
         Outcome::notRegular, {}, true},
        {"a folder", [](const QString& path, const QString&) { QDir().mkdir(path); }, Outcome::notRegular},
        {"a dangling link",
         [](const QString& path, const QString& dir) {
             ::symlink(native(dir + QStringLiteral("/gone")).constData(), native(path).constData());
         },
         Outcome::missing},
    };
    for (const ReadRow& row : rows) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.json"));
        row.make(path, dir.path());
        // A plain blocking open of the FIFO would wait for a writer, and /dev/zero has no end, so
        // read() has to turn both away for this loop to go on.
        const ownfile::Read read = ownfile::read(path, 10);
        EXPECT_EQ(read.outcome, row.outcome) << row.name;
        EXPECT_EQ(read.bytes, row.bytes) << row.name;
        EXPECT_EQ(read.special, row.special) << row.name;
        // There is a message for the user exactly when the read was refused.
        EXPECT_EQ(ownfile::problem(QStringLiteral("文件"), path, read).isEmpty(), !read.refused()) << row.name;
        // Comes after the read because it may move the file away from the path.
        const std::optional<QString> kept = ownfile::keepAside(path, QDateTime::currentDateTime());
        EXPECT_EQ(kept.has_value(), row.keptAside) << row.name;
        if (kept) {
            EXPECT_FALSE(QFileInfo::exists(path)) << row.name;
            // The file past the bound has 11 bytes; its first ten equal the other row's, so one
            // comparison serves both.
            EXPECT_EQ(contents(*kept).left(10), QByteArray("0123456789")) << row.name;
        }
    }
}

struct SaveRow {
    const char* name;
    std::function<void(const QString& path, const QString& dir)> make;
    // Where the bytes land; empty: the save is refused and nothing changes.
    QString landsIn;
};

TEST(OwnFile, SavesLandOnlyInARegularFileThroughItsLinks)
{
    const SaveRow rows[] = {
        {"nothing there", [](const QString&, const QString&) {}, QStringLiteral("file.json")},
        {"a regular file", [](const QString& path, const QString&) { put(path, "old"); }, QStringLiteral("file.json")},
        {"a link to a regular file (dotfiles)",
         [](const QString& path, const QString& dir) {
             // The link below names its target as "real" alone, which is resolved from the folder
             // of the link and not from the working directory.
             put(dir + QStringLiteral("/real"), "old");
             ::symlink("real", native(path).constData());
         },
         QStringLiteral("real")},
        {"a FIFO", [](const QString& path, const QString&) { ::mkfifo(native(path).constData(), 0600); }, {}},
        {"a link to /dev/zero", [](const QString& path, const QString&) { ::symlink("/dev/zero", native(path).constData()); }, {}},
        {"a dangling link", [](const QString& path, const QString&) { ::symlink("gone", native(path).constData()); }, {}},
        {"a folder", [](const QString& path, const QString&) { QDir().mkdir(path); }, {}},
    };
    for (const SaveRow& row : rows) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.json"));
        row.make(path, dir.path());
        // Zeroed so that st_ino stays 0 when lstat finds nothing at the path. lstat looks at a
        // link itself, where stat would follow it.
        struct stat before {};
        ::lstat(native(path).constData(), &before);
        // Both ways out are checked against landsIn: a write that returns needs a place named
        // there, and one that throws needs it empty.
        try {
            atomicfile::write(path, "new", {.mode = 0600, .ownFile = true});
            EXPECT_FALSE(row.landsIn.isEmpty()) << row.name;
            EXPECT_EQ(contents(dir.filePath(row.landsIn)), QByteArray("new")) << row.name;
        } catch (const FileError& error) {
            EXPECT_TRUE(row.landsIn.isEmpty()) << row.name << ": " << error.what();
            EXPECT_EQ(error.code(), EINVAL) << row.name;
        }
        struct stat after {};
        ::lstat(native(path).constData(), &after);
        // Rows that land in file.json are left out, since an atomic write may put a new file with
        // another inode there. For the others the same inode shows that the link or special file
        // was not replaced.
        if (row.landsIn != QStringLiteral("file.json") && before.st_ino != 0) {
            // What was at the path (a link, a FIFO, a folder) is still there.
            EXPECT_EQ(after.st_ino, before.st_ino) << row.name;
            EXPECT_EQ(after.st_mode, before.st_mode) << row.name;
        }
        // Temporary files must be gone after a save and after a refusal alike. Hidden names are
        // listed because a temporary name may begin with a dot.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).filter(QStringLiteral(".tmp-")),
                  QStringList()) << row.name;
    }
}

}  // namespace
