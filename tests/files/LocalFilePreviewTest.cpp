#include "FileTestSupport.h"

#include "files/LocalFilePaths.h"
#include "files/LocalFilePreview.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace filetest;

TEST(LocalFilePreview, FindsLocalHtmlAndSvgFiles)
{
    TempHome home;
    const QString root = LocalFiles::resolved(home.path());
    writeAll(root + QStringLiteral("/site/Index.HTML"), "<p>");
    writeAll(root + QStringLiteral("/site/pic.svg"), "<svg/>");
    writeAll(root + QStringLiteral("/site/notes.txt"), "n");
    QDir().mkpath(root + QStringLiteral("/site/folder.html"));
    makeLink(root + QStringLiteral("/site/pic.svg"), root + QStringLiteral("/site/alias.svg"));

    EXPECT_EQ(LocalFiles::localPreview(QStringLiteral("~/site/Index.HTML")), root + QStringLiteral("/site/Index.HTML"));
    EXPECT_EQ(LocalFiles::localPreview(QStringLiteral("file://") + root + QStringLiteral("/site/pic.svg")), root + QStringLiteral("/site/pic.svg"));
    EXPECT_EQ(LocalFiles::localPreview(root + QStringLiteral("/site/alias.svg")), root + QStringLiteral("/site/pic.svg"));
    EXPECT_FALSE(LocalFiles::localPreview(QStringLiteral("https://example.org/a.html")));
    EXPECT_FALSE(LocalFiles::localPreview(QStringLiteral("site/Index.HTML")));

    const QString notLocal = QStringLiteral("请指定本地文件。");
    const QString wrongKind = QStringLiteral("只能预览本地 HTML 或 SVG 文件。");
    EXPECT_EQ(messageOf([] { LocalFiles::localPreview(QStringLiteral("file://server/x.html")); }), notLocal);
    EXPECT_EQ(messageOf([] { LocalFiles::localPreview(QStringLiteral("FILE:relative.html")); }), notLocal);
    EXPECT_EQ(messageOf([&] { LocalFiles::localPreview(root + QStringLiteral("/site/notes.txt")); }), wrongKind);
    EXPECT_EQ(messageOf([&] { LocalFiles::localPreview(root + QStringLiteral("/site/folder.html")); }), wrongKind);
}
