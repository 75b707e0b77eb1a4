/*
 * Tests the conversion of Markdown into a Word document by inspecting the XML it produces. One
 * helper builds a document and extracts its main part, and another reduces paragraphs to pairs of
 * text and boldness, so most checks do not depend on the rest of the markup. The tests go from
 * single paragraphs through block formats and tables to the smallest possible document. The last
 * one reads a finished file back with the office text reader.
 */
#include "attachments/office/OfficeArchive.h"
#include "attachments/office/OfficeText.h"
#include "attachments/office/WordDocument.h"
#include "base/Errors.h"
#include "markdown/ReplyBlock.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString documentXml(const std::optional<QString>& title, const QString& markdown)
{
    // The main part is found by position, so entry 2 of the package has to remain the document.
    // The extraction budget is 16 MiB.
    const OfficeArchive archive(worddocument::make(title, markdown));
    qint64 budget = 1 << 24;
    return QString::fromUtf8(archive.extract(archive.entries().at(2), budget));
}

// The runs of a paragraph as (text, bold) pairs.
QList<std::pair<QString, bool>> runs(const QString& xml)
{
    // The exact tag <w:r> does not match <w:rPr>, and the lazy group ends at the first closing
    // tag. Dots must match newlines because run text can contain them.
    static const QRegularExpression run(QStringLiteral("<w:r>(.*?)</w:r>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression text(QStringLiteral("<w:t xml:space=\"preserve\">(.*?)</w:t>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QList<std::pair<QString, bool>> result;
    for (auto it = run.globalMatch(xml); it.hasNext();) {
        const QString body = it.next().captured(1);
        // The captured text is still escaped XML, so expected values contain &lt; and not the bare
        // character.
        result.append({text.match(body).captured(1), body.contains(QStringLiteral("<w:b/>"))});
    }
    return result;
}

using Runs = QList<std::pair<QString, bool>>;

TEST(WordDocument, SplitsBoldRuns)
{
    EXPECT_EQ(runs(worddocument::paragraph(QStringLiteral("a **b** c"), 22, false, std::nullopt, 0)),
              (Runs{{QStringLiteral("a "), false}, {QStringLiteral("b"), true}, {QStringLiteral(" c"), false}}));
    EXPECT_EQ(runs(worddocument::paragraph(QStringLiteral("**b**"), 22, false, std::nullopt, 0)),
              (Runs{{QStringLiteral("b"), true}}));
    // An opening mark without a partner stays as literal text, yet it still begins a run of its
    // own.
    EXPECT_EQ(runs(worddocument::paragraph(QStringLiteral("a **b"), 22, false, std::nullopt, 0)),
              (Runs{{QStringLiteral("a "), false}, {QStringLiteral("**b"), false}}));
    // In a paragraph that is bold as a whole, as headings are, text outside the marks is bold too.
    EXPECT_EQ(runs(worddocument::paragraph(QStringLiteral("a **b"), 32, true, 0, 0)),
              (Runs{{QStringLiteral("a "), true}, {QStringLiteral("**b"), true}}));
    // Marks with nothing between them produce no run at all.
    EXPECT_EQ(runs(worddocument::paragraph(QStringLiteral("****"), 22, false, std::nullopt, 0)), Runs{});
    // Form feed, NUL and U+FFFF are not allowed in XML and are dropped. Tab and newline are kept.
    EXPECT_EQ(runs(worddocument::paragraph(QStringLiteral("x\f\t<&>\n") + QChar(0) + QChar(0xFFFF), 22, false,
                                           std::nullopt, 0)),
              (Runs{{QStringLiteral("x\t&lt;&amp;&gt;\n"), false}}));
}

TEST(WordDocument, FormatsEachKindOfBlock)
{
    const QString xml = documentXml(QStringLiteral("  报告  "),
                                    QStringLiteral("# 一\n\n#### 四\n\n- 甲\n    - 乙\n\n```\ncode\n\nend\n```\n\n---\n"));
    // Index 0 is whatever precedes the first paragraph, so the title is at 1. Empty paragraphs
    // written as <w:p/> do not match the separator and do not shift the count.
    const QStringList paragraphs = xml.split(QStringLiteral("<w:p>"));
    ASSERT_GE(paragraphs.size(), 8);
    // Word gives sizes in half points: 40 is a 20 point title, 32 a 16 point heading and 24 a 12
    // point one.
    EXPECT_TRUE(paragraphs.at(1).contains(QStringLiteral("<w:sz w:val=\"40\"/>")));
    EXPECT_EQ(runs(paragraphs.at(1)), (Runs{{QStringLiteral("报告"), true}}));
    EXPECT_TRUE(paragraphs.at(2).contains(QStringLiteral("<w:outlineLvl w:val=\"0\"/>")));
    EXPECT_TRUE(paragraphs.at(2).contains(QStringLiteral("<w:sz w:val=\"32\"/>")));
    // Outline levels count from zero, so four # marks give level 3.
    EXPECT_TRUE(paragraphs.at(3).contains(QStringLiteral("<w:outlineLvl w:val=\"3\"/>")));
    EXPECT_TRUE(paragraphs.at(3).contains(QStringLiteral("<w:sz w:val=\"24\"/>")));
    // Indents are in twentieths of a point. The nested item further down is at 1080, which is 720
    // or half an inch deeper.
    EXPECT_TRUE(paragraphs.at(4).contains(QStringLiteral("<w:ind w:left=\"360\" w:hanging=\"300\"/>")));
    // The bullet is ordinary text at the start of the run.
    EXPECT_EQ(runs(paragraphs.at(4)).first().first, QStringLiteral("•  甲"));
    EXPECT_TRUE(paragraphs.at(5).contains(QStringLiteral("<w:ind w:left=\"1080\" w:hanging=\"300\"/>")));
    EXPECT_EQ(runs(paragraphs.at(6)).first().first, QStringLiteral("code"));
    EXPECT_TRUE(runs(paragraphs.at(7)).isEmpty());  // the code block's empty line
    EXPECT_EQ(runs(paragraphs.at(8)).first().first, QStringLiteral("end"));
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:p/><w:sectPr>")));  // the rule
    EXPECT_TRUE(xml.contains(QStringLiteral("w:eastAsia=\"PingFang SC\"/>\n")));

    // A title of nothing but white space is treated as missing, so no paragraph of title size is
    // written.
    EXPECT_FALSE(documentXml(QStringLiteral(" \n "), QStringLiteral("x")).contains(QStringLiteral("w:val=\"40\"")));
}

// Builds a Markdown table with a header and one data row, so a table of n columns has 2n cells.
QString table(int columns)
{
    QStringList header;
    QStringList delimiter;
    QStringList row;
    for (int i = 0; i < columns; ++i) {
        header.append(QStringLiteral("h%1").arg(i));
        delimiter.append(QStringLiteral("---"));
        row.append(QStringLiteral("v%1").arg(i));
    }
    auto line = [](const QStringList& cells) { return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |"); };
    return line(header) + u'\n' + line(delimiter) + u'\n' + line(row) + u'\n';
}

TEST(WordDocument, WritesTablesOfUpTo63Columns)
{
    const QString xml = documentXml(std::nullopt, table(63));
    // The columns share the text width of the page: 11906 less two margins of 1440 leaves 9026,
    // and divided by 63 that is 143 after rounding down.
    EXPECT_EQ(xml.count(QStringLiteral("<w:gridCol w:w=\"143\"/>")), 63);
    EXPECT_EQ(xml.count(QStringLiteral("<w:tc>")), 126);
    EXPECT_TRUE(xml.contains(QStringLiteral("</w:tbl><w:p/>")));
    // Of the 126 cells only the 63 in the header are shaded.
    EXPECT_EQ(xml.count(QStringLiteral("w:fill=\"E5EDF6\"")), 63);
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:trPr><w:tblHeader/></w:trPr>")));

    try {
        // One column too many fails the whole document, even though the text before the table
        // could have been written.
        worddocument::make(std::nullopt, QStringLiteral("前文\n\n") + table(64));
        FAIL() << "64 columns were written";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Word 表格最多支持 63 列。"));
    }
}

TEST(WordDocument, AnEmptyTextGivesOnlyTheSection)
{
    // Without title or text the body holds just the page setup: A4 in twentieths of a point, with
    // margins of one inch.
    const QString xml = documentXml(std::nullopt, QString());
    EXPECT_EQ(xml, QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
                                  "<w:body><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>\n"
                                  "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                                  "w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>\n"
                                  "</w:sectPr></w:body></w:document>"));
}

TEST(WordDocument, ReadsBackThroughTheOfficeReader)
{
    // The bold marks vanish from the text, and the list number comes back as text followed by two
    // spaces.
    EXPECT_EQ(officetext::read(worddocument::make(QStringLiteral("题"), QStringLiteral("段 **粗** 落\n\n1. 一")),
                               QStringLiteral("docx")),
              QStringLiteral("题\n段 粗 落\n1.  一\n"));
}

}  // namespace
