/*
 * Runs trash::moveToTrash against real folders and reads back what it leaves: the moved entry
 * under files and the matching .trashinfo record under info. The tests go from an ordinary file
 * and a repeated name, through symbolic links, to a file on a second file system, whose trash lies
 * at the top of that system. The returned location is the thread through them, since the content,
 * link and record checks start from it.
 */
#include "FileTestSupport.h"

#include "files/LocalFilePaths.h"
#include "platform/Trash.h"
#include "support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace filetest;

namespace {

// Finds the record from the trashed entry's own location: ".../Trash/files/a.txt" goes up to
// "Trash" and down again to ".../Trash/info/a.txt.trashinfo". The suffix follows the whole file
// name, extension included.
QByteArray infoOf(const QString& trashed)
{
    const QString root = QFileInfo(trashed).absolutePath() + QStringLiteral("/..");
    return readAll(QDir::cleanPath(root + QStringLiteral("/info/") + QFileInfo(trashed).fileName() + QStringLiteral(".trashinfo")));
}

}  // namespace

TEST(Trash, MovesAFileIntoTheHomeTrashWithItsInfo)
{
    TempHome home;
    // The space here and the non-ASCII file name below give the recorded path something to
    // percent-encode; a plain ASCII path would read the same encoded or not.
    const QString folder = LocalFiles::resolved(home.path()) + QStringLiteral("/work dir");
    const QString file = folder + QStringLiteral("/报告.txt");
    writeAll(file, "content");

    const QString location = trash::moveToTrash(file);
    EXPECT_EQ(location, LocalFiles::resolved(home.dataHome()) + QStringLiteral("/Trash/files/报告.txt"));
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(readAll(location), "content");
    const QByteArray info = infoOf(location);
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=")) << info.constData();
    // Takes what lies between "Path=", five characters long, and the next line feed. Decoding it
    // must give back the full original path, as the home trash records absolute paths.
    const QByteArray recorded = info.mid(info.indexOf("Path=") + 5, info.indexOf('\n', info.indexOf("Path=")) - info.indexOf("Path=") - 5);
    EXPECT_EQ(QFile::decodeName(QByteArray::fromPercentEncoding(recorded)), file);
    EXPECT_FALSE(recorded.contains(' '));
    EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.constData();

    // The same name again gets a free one.
    writeAll(file, "second");
    const QString again = trash::moveToTrash(file);
    // Asks just for a different name, not for a certain numbering. The two reads after it show
    // that neither entry overwrote the other.
    EXPECT_NE(again, location);
    EXPECT_EQ(readAll(again), "second");
    EXPECT_EQ(readAll(location), "content");
}

TEST(Trash, MovesALinkNotItsTarget)
{
    TempHome home;
    const QString root = LocalFiles::resolved(home.path());
    writeAll(root + QStringLiteral("/target.txt"), "kept");
    makeLink(root + QStringLiteral("/target.txt"), root + QStringLiteral("/link"));
    // A link to nothing: a move that first followed the link would find no file there, though the
    // link itself can be moved.
    makeLink(root + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling"));

    const QString location = trash::moveToTrash(root + QStringLiteral("/link"));
    EXPECT_TRUE(isLink(location));
    EXPECT_FALSE(exists(root + QStringLiteral("/link")));
    EXPECT_EQ(readAll(root + QStringLiteral("/target.txt")), "kept");
    EXPECT_TRUE(isLink(trash::moveToTrash(root + QStringLiteral("/dangling"))));
}

TEST(Trash, UsesTheTopLevelTrashOfAnotherFileSystem)
{
    TempHome home;
    const QString other = otherDeviceFolder();
    if (other.isEmpty())
        GTEST_SKIP() << "no second file system";
    const QString topTrash = other + QStringLiteral("/.Trash-") + QString::number(::getuid());
    // The top-level trash lies outside the temporary home and may already be in use, so its
    // earlier presence decides what the cleanup may remove.
    const bool hadTrash = exists(topTrash);
    QTemporaryDir dir(other + QStringLiteral("/tamsel-trash-XXXXXX"));
    const QString file = dir.path() + QStringLiteral("/note.txt");
    writeAll(file, "n");

    const QString location = trash::moveToTrash(file);
    EXPECT_TRUE(location.startsWith(topTrash + QStringLiteral("/files/"))) << location.toStdString();
    EXPECT_EQ(readAll(location), "n");
    const QString infoFile = topTrash + QStringLiteral("/info/") + QFileInfo(location).fileName() + QStringLiteral(".trashinfo");
    // For a top folder "/mnt/x" and a file "/mnt/x/d/note.txt", mid(other.size() + 1) also drops
    // the separator and leaves "d/note.txt". The slash is exempt from the encoding, so the folders
    // stay readable in the record.
    const QByteArray info = readAll(infoFile);
    // Paths in a top-level trash are relative to the top directory.
    EXPECT_TRUE(info.contains("\nPath=" + QFile::encodeName(file.mid(other.size() + 1)).toPercentEncoding("/") + "\n"))
        << info.constData();

    // The entry has left the QTemporaryDir, which therefore no longer removes it. The whole trash
    // folder goes only when it was absent before the test.
    QFile::remove(location);
    QFile::remove(infoFile);
    if (!hadTrash)
        QDir(topTrash).removeRecursively();
}
