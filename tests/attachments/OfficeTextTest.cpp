/*
 * Tests the text reader for xlsx, docx and pptx on packages assembled by hand. Small helpers wrap
 * fragments in the XML each format needs, and the zip builder packs them, in some cases with wrong
 * sizes or patched header bytes. The tests cover the exact text layout, the order of parts, the
 * character limit and cancellation. A parameterized suite feeds in damaged or oversized packages
 * and expects one and the same error message for each.
 */
#include "ZipBuilder.h"

#include "attachments/office/OfficeArchive.h"
#include "attachments/office/OfficeText.h"
#include "base/Errors.h"
#include "base/Text.h"

#include <gtest/gtest.h>

namespace {

// Compared in full, so a change to the reader's wording has to be made here too.
const QString damaged = QStringLiteral("Office 文档损坏或超过解压大小限制。");

// Turns the outcome into a string that can be compared. A successful read gives "(read)", which
// differs from the damage message, so a package accepted by mistake fails the test. Exceptions of
// other types pass through.
QString failure(const QByteArray& package, const QString& kind)
{
    try {
        officetext::read(package, kind);
    } catch (const WorkspaceError& error) {
        return error.message();
    }
    return QStringLiteral("(read)");
}

// The rows are inserted as raw XML, which lets a test write cells with odd or missing attributes.
QByteArray sheet(const QString& rows)
{
    return (QStringLiteral("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>") +
            rows + QStringLiteral("</sheetData></worksheet>"))
        .toUtf8();
}

QByteArray wordBody(const QString& paragraphs)
{
    return (QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                           "<w:body>") +
            paragraphs + QStringLiteral("</w:body></w:document>"))
        .toUtf8();
}

// Entry i holds the text s followed by i, so the output shows which index was looked up: index 3
// gives s3.
QByteArray sharedStrings(int count)
{
    QString xml = QStringLiteral("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<si><t>s%1</t></si>").arg(i);
    return (xml + QStringLiteral("</sst>")).toUtf8();
}

QByteArray slide1(const QString& text)
{
    return (QStringLiteral("<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:p><a:r><a:t>") + text +
            QStringLiteral("</a:t></a:r></a:p></p:sld>"))
        .toUtf8();
}

TEST(OfficeText, ReadsSheetsInNaturalOrderWithSharedStringsAndCachedValues)
{
    // Covers an inline string, an untyped value, an empty cell and a formula. For the formula the
    // stored value 3 is expected in the output, not SUM(1,2).
    const QByteArray one = sheet(QStringLiteral(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>A</t></is></c><c r=\"B1\"><v>B</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"/><c r=\"B2\"><f>SUM(1,2)</f><v>3</v></c></row>"));
    // The table has ten strings. Index 3 gives s3 and +1 is parsed as 1, giving s1. 99 is out of
    // range and x1 is no number, so both come back as they were written.
    const QByteArray two = sheet(QStringLiteral(
        "<row><c t=\"s\"><v>3</v></c><c t=\"s\"><v>99</v></c><c t=\"s\"><v>x1</v></c><c t=\"s\"><v>+1</v></c></row>"));
    const QByteArray ten = sheet(QStringLiteral("<row><c><v>10</v></c></row>"));
    // The sheets are packed out of order to show that the output order comes from the names, 1, 2,
    // 10. The .rels entry sits below the worksheets folder but must not be read as a sheet.
    const QByteArray package = buildZip({{QStringLiteral("xl/worksheets/sheet10.xml"), ten},
                                         {QStringLiteral("xl/worksheets/sheet2.xml"), two, false},
                                         {QStringLiteral("xl/sharedStrings.xml"), sharedStrings(10)},
                                         {QStringLiteral("xl/worksheets/sheet1.xml"), one},
                                         {QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"), "<x/>"}});
    // Each cell is followed by a tab and each row by a newline, so the empty cell A2 still leaves
    // its tab at the start of the second row.
    EXPECT_EQ(officetext::read(package, QStringLiteral("xlsx")),
              QStringLiteral("[sheet1.xml]\nA\tB\t\n\t3\t\n[sheet2.xml]\ns3\t99\tx1\ts1\t\n[sheet10.xml]\n10\t\n"));
}

TEST(OfficeText, ReadsParagraphsAndSlides)
{
    // The tab and break elements add nothing to the text, while the leading space and the decoded
    // entities are kept.
    const QByteArray document = wordBody(QStringLiteral(
        "<w:p><w:r><w:t>第一</w:t><w:tab/><w:t>段</w:t><w:br/></w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\"> &amp; "
        "&lt;二&gt;</w:t></w:r></w:p>"));
    EXPECT_EQ(officetext::read(buildZip({{QStringLiteral("word/document.xml"), document}}), QStringLiteral("docx")),
              QStringLiteral("第一段\n & <二>\n"));

    auto slide = [](const QString& text) {
        return (QStringLiteral("<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:p><a:r><a:t>") + text +
                QStringLiteral("</a:t></a:r></a:p></p:sld>"))
            .toUtf8();
    };
    // Besides the reversed slide order, the deck holds a .bak copy and a notes page whose names
    // resemble slides. Their texts x and n must not appear.
    const QByteArray deck = buildZip({{QStringLiteral("ppt/slides/slide2.xml"), slide(QStringLiteral("二"))},
                                      {QStringLiteral("ppt/slides/slide1.xml"), slide(QStringLiteral("一"))},
                                      {QStringLiteral("ppt/slides/slide1.xml.bak"), slide(QStringLiteral("x"))},
                                      {QStringLiteral("ppt/notesSlides/notesSlide1.xml"), slide(QStringLiteral("n"))}});
    EXPECT_EQ(officetext::read(deck, QStringLiteral("pptx")), QStringLiteral("[slide1.xml]\n一\n[slide2.xml]\n二\n"));

    // A sound package that lacks the expected part reads as empty text and is not reported as
    // damaged.
    EXPECT_EQ(officetext::read(buildZip({{QStringLiteral("word/other.xml"), document}}), QStringLiteral("docx")),
              QString());
    // The same holds for an archive with no entries at all.
    EXPECT_EQ(officetext::read(buildZip({}), QStringLiteral("xlsx")), QString());
}

TEST(OfficeText, StopsAtTheCharacterLimitExactly)
{
    // Two-code-unit characters: the limit counts characters, not units.
    const QString big = QString::fromUcs4(U"𝄞").repeated(70000);
    // Two slides of 70000 characters are enough to reach the limit within the second. The third is
    // not XML, so the read can succeed only if it stops before parsing that part.
    const QByteArray package = buildZip({{QStringLiteral("ppt/slides/slide1.xml"), slide1(big)},
                                         {QStringLiteral("ppt/slides/slide2.xml"), slide1(big)},
                                         {QStringLiteral("ppt/slides/slide3.xml"), "not xml", false}});
    const QString text = officetext::read(package, QStringLiteral("pptx"));
    // Each 𝄞 is two UTF-16 units but one grapheme, so counting units would end the text too early
    // and miss this equality.
    EXPECT_EQ(text::graphemeCount(text), officetext::limit);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[slide1.xml]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[slide2.xml]\n")));
}

// One damaged package. It is stored as a function so that the large archives are built when their
// case runs, not while the tests are being registered.
struct DamagedCase {
    const char* label;
    std::function<QByteArray()> package;
    QString kind = QStringLiteral("docx");
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const DamagedCase& row, std::ostream* out)
{
    *out << row.label;
}

class OfficeTextDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(OfficeTextDamaged, FailsWithTheDamagedMessage)
{
    EXPECT_EQ(failure(GetParam().package(), GetParam().kind), damaged);
}

// A valid one-paragraph document, so that in the cases built on it the damage added is the sole
// reason for failure.
QByteArray document()
{
    return wordBody(QStringLiteral("<w:p><w:r><w:t>x</w:t></w:r></w:p>"));
}

// Where an entry has a fourth field, it is a declared size that disagrees with the data. The
// labels also become test names, so they may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Packages, OfficeTextDamaged,
    ::testing::Values(
        DamagedCase{"too_short", [] { return QByteArray("PK\x05\x06", 4); }},
        DamagedCase{"not_a_zip", [] { return QByteArray(500, 'x'); }},
        DamagedCase{"bytes_after_the_end_record",
                    [] { return buildZip({{QStringLiteral("word/document.xml"), document()}}) + "tail"; }},
        DamagedCase{"declared_size_too_small",
                    [] { return buildZip({{QStringLiteral("word/document.xml"), document(), true, 10}}); }},
        DamagedCase{"declared_size_too_large",
                    [] { return buildZip({{QStringLiteral("word/document.xml"), document(), true, 100000}}); }},
        DamagedCase{"stored_sizes_disagree",
                    [] { return buildZip({{QStringLiteral("word/document.xml"), document(), false, 3}}); }},
        DamagedCase{"empty_entry", [] { return buildZip({{QStringLiteral("word/document.xml"), QByteArray(), false}}); }},
        DamagedCase{"bomb_over_the_budget",
                    [] {
                        // 65 MiB of zeros packs into a few dozen KiB.
                        return buildZip({{QStringLiteral("word/document.xml"), QByteArray(65 * 1024 * 1024, ' ')}});
                    }},
        DamagedCase{"budget_shared_by_every_part",
                    [] {
                        // Each sheet is well below the 65 MiB used in the case above, but together
                        // they exceed it at 66 MiB. Were the budget restarted for each part, both
                        // sheets would pass.
                        const QByteArray spaces(33 * 1024 * 1024, ' ');
                        return buildZip({{QStringLiteral("xl/worksheets/sheet1.xml"), sheet(spaces)},
                                         {QStringLiteral("xl/worksheets/sheet2.xml"), sheet(spaces)}});
                    },
                    QStringLiteral("xlsx")},
        DamagedCase{"malformed_xml", [] { return buildZip({{QStringLiteral("word/document.xml"), "<w:p>"}}); }},
        DamagedCase{"document_type_declaration",
                    [] {
                        // Fully expanded, b is only 40 letters, so size cannot be the reason for
                        // the refusal; the declaration itself is.
                        return buildZip({{QStringLiteral("word/document.xml"),
                                          "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                          "<d><t>&b;</t></d>"}});
                    }},
        DamagedCase{"more_than_a_million_shared_strings",
                    [] {
                        // One string more than the million that a later test expects to be
                        // accepted.
                        return buildZip({{QStringLiteral("xl/sharedStrings.xml"), sharedStrings(1000001)},
                                         {QStringLiteral("xl/worksheets/sheet1.xml"), sheet(QString())}});
                    },
                    QStringLiteral("xlsx")},
        DamagedCase{"unknown_method",
                    [] {
                        QByteArray zip = buildZip({{QStringLiteral("word/document.xml"), document(), false}});
                        // The compression method is at offset 8 of the local header and at offset
                        // 10 of the central one. Both are changed, so the two headers agree and
                        // the method itself is what gets refused.
                        zip[8] = 12;  // local header
                        const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
                        zip[central + 10] = 12;
                        return zip;
                    }},
        DamagedCase{"central_directory_past_the_end",
                    [] {
                        QByteArray zip = buildZip({{QStringLiteral("word/document.xml"), document()}});
                        // The end record is 22 bytes long when it has no comment, and the total
                        // entry count is at its offset 10. The directory holds one entry, so
                        // looking for a second runs past its end.
                        zip[zip.size() - 22 + 10] = 2;  // claims two entries
                        return zip;
                    }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(OfficeText, AMillionSharedStringsAreAccepted)
{
    // Exactly at the limit. The cell uses the last valid index, 999999, which shows that the whole
    // table was loaded.
    const QByteArray package = buildZip({{QStringLiteral("xl/sharedStrings.xml"), sharedStrings(1000000)},
                                         {QStringLiteral("xl/worksheets/sheet1.xml"),
                                          sheet(QStringLiteral("<row><c t=\"s\"><v>999999</v></c></row>"))}});
    EXPECT_EQ(officetext::read(package, QStringLiteral("xlsx")), QStringLiteral("[sheet1.xml]\ns999999\t\n"));
}

TEST(OfficeText, StopsWhenCancelled)
{
    CancellationToken cancel;
    // Cancelled before the read begins. The package is valid, so the exception can come only from
    // the token.
    cancel.cancel();
    EXPECT_THROW(officetext::read(buildZip({{QStringLiteral("word/document.xml"), document()}}), QStringLiteral("docx"),
                                  cancel),
                 Cancelled);
}

TEST(OfficeText, OrdersNamesNaturally)
{
    // Runs of digits compare as numbers, 2 before 10. A plain character comparison would put
    // slide10 first, because 1 sorts before 2.
    EXPECT_TRUE(officetext::naturalLess(QStringLiteral("slide2.xml"), QStringLiteral("slide10.xml")));
    EXPECT_FALSE(officetext::naturalLess(QStringLiteral("slide10.xml"), QStringLiteral("slide2.xml")));
    EXPECT_TRUE(officetext::naturalLess(QStringLiteral("sheet1.xml"), QStringLiteral("sheet1.xml0")));
    // Equal names must not count as less, since sorting needs a strict order.
    EXPECT_FALSE(officetext::naturalLess(QStringLiteral("a1"), QStringLiteral("a1")));
}

}  // namespace
