/*
 * Checks which texts localPreview accepts as a local HTML or SVG file and which file it returns.
 * There are three outcomes: the resolved path, an empty result for text that is not a local file
 * reference, and an exception for a local reference that cannot be previewed. The second test
 * needs a file name that is not valid UTF-8, so it creates and removes that file with POSIX calls.
 */
#include "FileTestSupport.h"

#include "files/LocalFilePaths.h"
#include "files/LocalFilePreview.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace filetest;

TEST(LocalFilePreview, FindsLocalHtmlAndSvgFiles)
{
    TempHome home;
    // Results come back with links resolved, so the expected paths must start from a resolved
    // root.
    const QString root = LocalFiles::resolved(home.path());
    writeAll(root + QStringLiteral("/site/Index.HTML"), "<p>");
    writeAll(root + QStringLiteral("/site/pic.svg"), "<svg/>");
    writeAll(root + QStringLiteral("/site/notes.txt"), "n");
    // A directory with a matching suffix, to show that the name alone is not enough.
    QDir().mkpath(root + QStringLiteral("/site/folder.html"));
    makeLink(root + QStringLiteral("/site/pic.svg"), root + QStringLiteral("/site/alias.svg"));

    EXPECT_EQ(LocalFiles::localPreview(QStringLiteral("~/site/Index.HTML")), root + QStringLiteral("/site/Index.HTML"));
    EXPECT_EQ(LocalFiles::localPreview(QStringLiteral("file://") + root + QStringLiteral("/site/pic.svg")), root + QStringLiteral("/site/pic.svg"));
    // The link is followed, and the result is its target.
    EXPECT_EQ(LocalFiles::localPreview(root + QStringLiteral("/site/alias.svg")), root + QStringLiteral("/site/pic.svg"));
    // A web address and a relative path give an empty result instead of an error.
    EXPECT_FALSE(LocalFiles::localPreview(QStringLiteral("https://example.org/a.html")));
    EXPECT_FALSE(LocalFiles::localPreview(QStringLiteral("site/Index.HTML")));

    const QString notLocal = QStringLiteral("请指定本地文件。");
    const QString wrongKind = QStringLiteral("只能预览本地 HTML 或 SVG 文件。");
    EXPECT_EQ(messageOf([] { LocalFiles::localPreview(QStringLiteral("file://server/x.html")); }), notLocal);
    // The scheme is recognized in upper case too, so this counts as a file URL and fails for
    // lacking an absolute path.
    EXPECT_EQ(messageOf([] { LocalFiles::localPreview(QStringLiteral("FILE:relative.html")); }), notLocal);
    EXPECT_EQ(messageOf([&] { LocalFiles::localPreview(root + QStringLiteral("/site/notes.txt")); }), wrongKind);
    EXPECT_EQ(messageOf([&] { LocalFiles::localPreview(root + QStringLiteral("/site/folder.html")); }), wrongKind);
}

// A name that is not UTF-8 is not previewed by a file URL that would be another file's, and a path text that
// stands for no bytes of its own reaches no file of another name.
TEST(LocalFilePreview, NamesThatAreNotUtf8AreNotOpenedByAnotherName)
{
    TempHome home;
    const QString root = LocalFiles::resolved(home.path());
    // Decoys: a lossy conversion of the byte 0xff could yield "?" or U+FFFD, and then one of these
    // files would be opened by mistake.
    writeAll(root + QStringLiteral("/x?.html"), "<p>");
    writeAll(root + QStringLiteral("/x\uFFFD.html"), "<p>");
    const QByteArray raw = QFile::encodeName(root) + "/x\xff.html";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Removes the file by its raw bytes. Declared after home, the guard runs before home is
    // destroyed.
    const auto removeRaw = qScopeGuard([&] { ::unlink(raw.constData()); });
    // The lone surrogate U+DCFF stands for the byte 0xff, so the name is found but refused, and
    // the message shows it as \xff.
    EXPECT_EQ(messageOf([&] { LocalFiles::localPreview(root + QStringLiteral("/x") + QChar(0xDCFF) + QStringLiteral(".html")); }),
              QStringLiteral("文件路径中有不是 UTF-8 的字节，无法预览：") + root + QStringLiteral("/x\\xff.html"));
    // U+D800 stands for no byte at all, so it is rejected as a character that cannot be in a file
    // name.
    EXPECT_TRUE(messageOf([&] { LocalFiles::localPreview(root + QStringLiteral("/x") + QChar(0xD800) + QStringLiteral(".html")); })
                    .startsWith(QStringLiteral("路径中有不能作为文件名的字符 \\u{D800}")));
    // A name that really contains U+FFFD is valid UTF-8 and still opens.
    EXPECT_EQ(LocalFiles::localPreview(root + QStringLiteral("/x\uFFFD.html")), root + QStringLiteral("/x\uFFFD.html"));
}
