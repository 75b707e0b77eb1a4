/*
 * Tests the workbook writer from the zip container up to whole files. The container tests read
 * header fields straight from the bytes, and the cell tests check number detection, column names
 * and escaping one function at a time. The limit tests work just below and just above Excel's
 * bounds. At the end, a workbook is read back with the office text reader, so writer and reader
 * are held to the same layout.
 */
#include "attachments/office/OfficeArchive.h"
#include "attachments/office/OfficeArchiveWriter.h"
#include "attachments/office/OfficeText.h"
#include "attachments/office/Spreadsheet.h"

#include <gtest/gtest.h>

namespace {

// Reads little-endian, as zip stores its numbers. The casts to quint8 stop bytes from 0x80 up from
// being sign-extended. The caller must make sure that at + 1 is inside the array.
quint32 u16(const QByteArray& b, qsizetype at)
{
    return quint8(b[at]) | quint32(quint8(b[at + 1])) << 8;
}

// The low half comes first: the bytes 26 39 F4 CB give 0x3926 and 0xCBF4, together 0xCBF43926.
quint32 u32(const QByteArray& b, qsizetype at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

TEST(OfficeArchiveWriter, WritesStoredDatedEntriesThatReadBack)
{
    EXPECT_EQ(officearchivewriter::crc32(QByteArray()), 0u);
    // The published check value of CRC-32 for this input.
    EXPECT_EQ(officearchivewriter::crc32("123456789"), 0xCBF43926u);

    const QByteArray zip = officearchivewriter::make({{QStringLiteral("a.xml"), QStringLiteral("<a/>")},
                                                      {QStringLiteral("目录/b.xml"), QString()}});
    const OfficeArchive archive(zip);
    ASSERT_EQ(archive.entries().size(), 2);
    EXPECT_EQ(archive.entries().at(1).name, QStringLiteral("目录/b.xml"));
    qint64 budget = 100;
    EXPECT_EQ(archive.extract(archive.entries().at(0), budget), "<a/>");
    for (const OfficeArchive::Entry& entry : archive.entries()) {
        // Method 0 means stored, so the compressed size has to equal the plain size.
        EXPECT_EQ(entry.method, 0);
        EXPECT_EQ(entry.compressed, entry.size);
        // Offsets 10 and 12 of the local header are the DOS time and date. The date packs year
        // since 1980, month and day, so 1980-01-01 is 0 * 512 + 1 * 32 + 1 = 33.
        EXPECT_EQ(u16(zip, entry.offset + 10), 0u);   // 00:00
        EXPECT_EQ(u16(zip, entry.offset + 12), 33u);  // 1980-01-01
    }
    EXPECT_EQ(u32(zip, archive.entries().at(1).offset + 14), 0u);  // CRC of nothing
    // Without an archive comment the end record is exactly the last 22 bytes.
    EXPECT_EQ(zip.right(22).left(4), QByteArray("PK\x05\x06", 4));
}

struct NumericCase {
    const char* text;
    bool numeric;
    friend void PrintTo(const NumericCase& row, std::ostream* out) { *out << row.text; }
};

class SpreadsheetNumbers : public ::testing::TestWithParam<NumericCase> {};

// Checks the decision and its effect together: a numeric cell must be written as type n with its
// digits unchanged, so 1.50 keeps its last zero.
TEST_P(SpreadsheetNumbers, DecidesWhichCellsAreNumeric)
{
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(spreadsheet::isNumeric(text), GetParam().numeric);
    const QString xml = spreadsheet::worksheet({{text}});
    EXPECT_EQ(xml.contains(QStringLiteral("t=\"n\"><v>") + text + QStringLiteral("</v>")), GetParam().numeric);
}

// Text counts as a number only if nothing would be lost by storing it as one. 007 would drop its
// zeros and +1 its sign, so both remain text.
INSTANTIATE_TEST_SUITE_P(Cells, SpreadsheetNumbers,
                         ::testing::Values(NumericCase{"0", true}, NumericCase{"-0", true}, NumericCase{"42", true},
                                           NumericCase{"3.14", true}, NumericCase{"1.50", true},
                                           NumericCase{"007", false}, NumericCase{"+1", false},
                                           NumericCase{"1e3", false}, NumericCase{"1,000", false},
                                           NumericCase{" 1", false}, NumericCase{"", false},
                                           NumericCase{"1.", false}, NumericCase{".5", false},
                                           NumericCase{"0x10", false}, NumericCase{"inf", false}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in names.
                             // The index keeps them unique: "+1" and " 1" both reduce to _1 but
                             // become n6__1 and n9__1.
                             std::string name;
                             for (const char c : std::string(info.param.text))
                                 name += std::isalnum(uchar(c)) ? c : '_';
                             return "n" + std::to_string(info.index) + "_" + name;
                         });

TEST(Spreadsheet, AHugeNumberThatIsNotFiniteStaysText)
{
    // 400 nines have the form of a number but exceed the range of a double, about 1.8e308.
    EXPECT_FALSE(spreadsheet::isNumeric(QString(400, u'9')));
}

TEST(Spreadsheet, NamesColumnsInBijectiveBase26)
{
    // There is no zero digit in this numbering. One letter covers indexes 0 to 25 and two letters
    // the next 676, so 701 is ZZ and 702 starts AAA. XFD, index 16383, is the last column of a
    // sheet.
    const std::pair<int, const char*> cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ(spreadsheet::columnName(index), QString::fromLatin1(name)) << index;
    // 27 empty cells still reach AA1, so empty cells keep their position in the sheet.
    EXPECT_TRUE(spreadsheet::worksheet({QStringList(27, QString())}).contains(QStringLiteral("r=\"AA1\"")));
}

TEST(Spreadsheet, EscapesCellText)
{
    // Excel reads _x0041_ as the letter A, so the first underscore of such text is itself escaped
    // as _x005F_. _x12_ lacks four hex digits and stays as it is. A carriage return needs a
    // character reference because XML parsers turn a bare one into a newline. Characters that XML
    // forbids are written in the _xHHHH_ form.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("_x0041_"), QStringLiteral("_x005F_x0041_")},
        {QStringLiteral("_X00aF_ _x12_"), QStringLiteral("_x005F_X00aF_ _x12_")},
        {QStringLiteral("a\rb"), QStringLiteral("a&#13;b")},
        {QStringLiteral("a\n\tb\"'"), QStringLiteral("a\n\tb\"'")},
        {QStringLiteral("<&>"), QStringLiteral("&lt;&amp;&gt;")},
        {QString(QChar(0x0B)) + QChar(0x1F) + QChar(0xFFFE), QStringLiteral("_x000B__x001F__xFFFE_")},
        {QString(QChar(0)), QStringLiteral("_x0000_")},
        {QString::fromUcs4(U"𝄞中"), QString::fromUcs4(U"𝄞中")},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(spreadsheet::escapedText(text), escaped) << text.toStdString();
}

// An empty string means that the export succeeded.
QString exportFailure(const QList<QStringList>& rows)
{
    try {
        spreadsheet::make(rows);
    } catch (const spreadsheet::ExportError& error) {
        return error.message();
    }
    return QString();
}

TEST(Spreadsheet, EnforcesTheSheetLimits)
{
    const QString cellLength = QStringLiteral("单元格文本超过 Excel 的 32,767 字符限制。");
    const QString sheetSize = QStringLiteral("表格的行数或列数超过 Excel 的工作表限制。");
    EXPECT_EQ(exportFailure({{QString(32767, u'a')}}), QString());
    EXPECT_EQ(exportFailure({{QString(32768, u'a')}}), cellLength);
    // Length is counted in UTF-16 units and 𝄞 takes two: 32765 + 2 is exactly 32767 and passes,
    // while 32766 + 2 is one too many.
    EXPECT_EQ(exportFailure({{QString(32765, u'a') + QString::fromUcs4(U"𝄞")}}), QString());
    EXPECT_EQ(exportFailure({{QString(32766, u'a') + QString::fromUcs4(U"𝄞")}}), cellLength);
    EXPECT_EQ(exportFailure({QStringList(16384, QStringLiteral("1"))}), QString());
    EXPECT_EQ(exportFailure({QStringList(16385, QString())}), sheetSize);

    // This makes maxRows empty rows, which is exactly the limit and must pass.
    QList<QStringList> rows(spreadsheet::maxRows);
    EXPECT_EQ(exportFailure(rows), QString());
    // One row too many is refused before any cell, even an overlong one, is looked at.
    rows.first() = QStringList{QString(40000, u'a')};
    rows.append(QStringList());
    EXPECT_EQ(exportFailure(rows), sheetSize);
}

TEST(Spreadsheet, WritesFiveParts)
{
    // No rows still gives a complete package with an empty sheet.
    const QByteArray bytes = spreadsheet::make({});
    const OfficeArchive archive(bytes);
    QStringList names;
    for (const OfficeArchive::Entry& entry : archive.entries())
        names.append(entry.name);
    // The order matters here, because the parts below are picked by position: 4 is the sheet and 2
    // the workbook.
    EXPECT_EQ(names, (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                  QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                                  QStringLiteral("xl/worksheets/sheet1.xml")}));
    qint64 budget = 1 << 20;
    EXPECT_EQ(QString::fromUtf8(archive.extract(archive.entries().at(4), budget)),
              QStringLiteral("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                             "</sheetData></worksheet>"));
    const QString workbook = QString::fromUtf8(archive.extract(archive.entries().at(2), budget));
    EXPECT_EQ(workbook.split(u'\n').size(), 3);
    EXPECT_TRUE(workbook.contains(QStringLiteral("<sheet name=\"工作表\" sheetId=\"1\" r:id=\"rId1\"/>")));
}

TEST(Spreadsheet, ReadsBackThroughTheOfficeReader)
{
    const QList<QStringList> rows{{QStringLiteral("名称"), QStringLiteral("12"), QStringLiteral("<a&b>")},
                                  {},
                                  {QString(), QStringLiteral("x\ty")}};
    // The empty second row survives as a bare newline and the empty first cell as a leading tab.
    // The tab inside x\ty is not escaped in the output, so it looks like a cell border there.
    EXPECT_EQ(officetext::read(spreadsheet::make(rows), QStringLiteral("xlsx")),
              QStringLiteral("[sheet1.xml]\n名称\t12\t<a&b>\t\n\n\tx\ty\t\n"));
}

}  // namespace
