/*
 * Checks what each material template produces: its catalog labels, its exact bytes, and its
 * dependence on bundled resources. The text templates are compared with literal content, the
 * workbook is read back by a separate Python process, and the portfolio is compared with the deck
 * found through the resource lookup. The last test swaps the process-wide resource folders for an
 * empty one, so a guard object puts the earlier list back when the test leaves its scope.
 */
#include "base/Errors.h"
#include "library/LibraryResources.h"
#include "library/MaterialTemplate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Everything after the title in the checklist, beginning with the line breaks that end the
// heading. The non-ASCII text is spelled as UTF-8 bytes because the comparison is made on bytes.
const QByteArray kChecklistBody =
    "\n\n## \xE4\xBB\x8A\xE5\xA4\xA9\n\n- [ ] \xE5\xAE\x8C\xE6\x88\x90\xE6\x9C\x80\xE9\x87\x8D\xE8\xA6\x81\xE7\x9A\x84"
    "\xE4\xB8\x80\xE4\xBB\xB6\xE4\xBA\x8B\n- [ ] \xE8\xB7\x9F\xE8\xBF\x9B\xE5\xBE\x85\xE5\x9B\x9E\xE5\xA4\x8D\xE7\x9A\x84"
    "\xE4\xBA\x8B\xE9\xA1\xB9\n\n## \xE6\x8E\xA5\xE4\xB8\x8B\xE6\x9D\xA5\n\n- [ ] \xE5\xAE\x89\xE6\x8E\x92\xE4\xB8\x8B"
    "\xE4\xB8\x80\xE6\xAD\xA5\n";

// Restores the built-in resource folders after a test that points elsewhere.
struct ResourceFolders {
    // Captured when the guard is constructed, so the guard has to be declared before the test
    // calls setFolders.
    QStringList saved = libraryresources::folders();
    ~ResourceFolders() { libraryresources::setFolders(saved); }
};

TEST(MaterialTemplate, CatalogOrderTitlesAndKinds)
{
    QStringList rows;
    for (MaterialTemplate kind : materialtemplate::all())
        rows << materialtemplate::title(kind) + QLatin1Char('|') + materialtemplate::kindLabel(kind) + QLatin1Char('|') +
                    materialtemplate::extension(kind);
    EXPECT_EQ(rows.join(QLatin1Char(',')),
              QStringLiteral("待办事项清单|页面|md,Photography Portfolio|幻灯片|pptx,项目预算表|电子表格|xlsx,"
                             "项目主页|站点|html,空白页面|页面|md"));
    // The round trip also requires titles to be distinct, since two kinds sharing a title could
    // not both map back to themselves.
    for (MaterialTemplate kind : materialtemplate::all())
        EXPECT_EQ(materialtemplate::fromTitle(materialtemplate::title(kind)), kind);
    // Lookup by title is case-sensitive: the same words in lower case match nothing.
    EXPECT_EQ(materialtemplate::fromTitle(QStringLiteral("photography portfolio")), std::nullopt);
    EXPECT_EQ(materialtemplate::fromTitle(QString()), std::nullopt);
}

TEST(MaterialTemplate, TextDocumentsByteForByte)
{
    // Checks the expected constant itself, so a slip in the escapes shows up here and not as a
    // puzzling template mismatch.
    EXPECT_EQ(kChecklistBody.size(), 115);
    // The title goes in verbatim after "# ", so one that already starts with that marker yields "#
    // # " and nothing is stripped.
    EXPECT_EQ(materialtemplate::data(MaterialTemplate::checklist, QStringLiteral("# 周报")),
              QByteArray("# # \xE5\x91\xA8\xE6\x8A\xA5") + kChecklistBody);
    EXPECT_EQ(materialtemplate::data(MaterialTemplate::blank, QStringLiteral("A")), QByteArray("# A\n\n"));

    // The title already holds an entity, which must be escaped again: "&amp;" becomes "&amp;amp;".
    // Angle brackets are escaped as well, while both kinds of quote stay as they are.
    const QString title = QStringLiteral("A&amp; <b>\"'");
    const QByteArray escaped = "A&amp;amp; &lt;b&gt;\"'";
    const QByteArray page = materialtemplate::data(MaterialTemplate::website, title);
    // The title appears twice, in the title element and in the h1. The escaped form is 22 bytes,
    // so the page is 595 + 44 = 639 bytes.
    EXPECT_EQ(page.size(), 595 + 2 * escaped.size());
    EXPECT_TRUE(page.startsWith("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"));
    EXPECT_TRUE(page.contains("<title>" + escaped + "</title>\n<style>"));
    EXPECT_TRUE(page.contains("<body><main><h1>" + escaped + "</h1><section><h2>"));
    EXPECT_TRUE(page.endsWith("</section></main></body></html>"));
}

TEST(MaterialTemplate, BudgetWorkbookReadsBack)
{
    const QByteArray book = materialtemplate::data(MaterialTemplate::budget, QStringLiteral("甲"));
    // The workbook does not depend on the title: two different ones must give identical bytes.
    EXPECT_EQ(book, materialtemplate::data(MaterialTemplate::budget, QStringLiteral("乙")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(book);
    // Closing flushes the buffered bytes; without it the Python process could read an incomplete
    // workbook.
    file.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                 "ws = wb.active\n"
                                 "print(ws.title)\n"
                                 "for row in ws.iter_rows(values_only=True):\n"
                                 "    print('|'.join('' if v is None else str(v) for v in row))\n"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    // The machine needs openpyxl for this interpreter; if the import fails, the exit code is
    // nonzero and Python's error text is shown.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The script prints None as an empty string, so a row with its first of five cells filled ends
    // in four bars.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("工作表\n项目|负责人|预算（元）|实际（元）|备注\n设计||||\n开发||||\n交付||||\n"));
}

TEST(MaterialTemplate, PortfolioIsTheBundledDeck)
{
    const std::optional<QString> deck = libraryresources::url(QStringLiteral("portfolio-template"), QStringLiteral("pptx"));
    ASSERT_TRUE(deck);
    QFile file(*deck);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A pptx file is a ZIP archive, and those start with "PK".
    EXPECT_TRUE(bytes.startsWith("PK"));
    EXPECT_EQ(materialtemplate::data(MaterialTemplate::portfolio, QStringLiteral("x")), bytes);
    EXPECT_TRUE(libraryresources::url(QStringLiteral("portfolio-photo"), QStringLiteral("jpg")));
    // The extension is part of the lookup: the same base name is found as jpg but not as png.
    EXPECT_FALSE(libraryresources::url(QStringLiteral("portfolio-photo"), QStringLiteral("png")));
}

TEST(MaterialTemplate, WithoutTheDeckOnlyPortfolioFails)
{
    ResourceFolders restore;
    QTemporaryDir empty;
    libraryresources::setFolders({empty.path()});
    for (MaterialTemplate kind : materialtemplate::all()) {
        if (kind == MaterialTemplate::portfolio) {
            try {
                materialtemplate::data(kind, QStringLiteral("x"));
                // Reached when no exception was thrown. It records a failure without leaving the
                // loop, so the remaining kinds are still checked.
                ADD_FAILURE() << "portfolio without its deck";
            } catch (const WorkspaceError& error) {
                EXPECT_EQ(error.message(), QStringLiteral("无法找到摄影作品集模板。"));
            }
        } else {
            EXPECT_FALSE(materialtemplate::data(kind, QStringLiteral("x")).isEmpty());
        }
    }
}

}  // namespace
