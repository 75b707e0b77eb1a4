/*
 * Turns rows of text into the bytes of a one-sheet XLSX package. The entry point checks the
 * sheet's dimensions before any XML exists, has the cells written, and then hands the sheet to the
 * archive writer with the parts that lead a reader to it. Cell length is checked while the cells
 * are written, so one overlong text ends the export with an exception and nothing is returned. No
 * state is kept between calls.
 */
#include "attachments/office/Spreadsheet.h"

#include "attachments/office/OfficeArchiveWriter.h"
#include "attachments/office/OfficeXml.h"

#include <QRegularExpression>
#include <cmath>

namespace spreadsheet {

// The message is picked from the parameter, since the base class is constructed before m_kind is
// set.
ExportError::ExportError(Kind kind)
    : WorkspaceError(kind == Kind::sheetSize ? QStringLiteral("表格的行数或列数超过 Excel 的工作表限制。")
                                             : QStringLiteral("单元格文本超过 Excel 的 32,767 字符限制。")),
      m_kind(kind)
{
}

QString columnName(qsizetype index)
{
    // Column letters are base 26 without a zero digit, hence the subtraction in each round. Index
    // 27 starts as n = 28: 27 % 26 gives B and leaves 1, then 0 gives A, so the name is AB.
    QString name;
    qsizetype n = index + 1;
    do {
        n -= 1;
        name.prepend(QChar(u'A' + int(n % 26)));
        n /= 26;
    } while (n > 0);
    return name;
}

bool isNumeric(const QString& text)
{
    // Leading zeros, a plus sign, exponents and a bare leading dot don't match, so 007 stays text
    // and keeps its zeros. The end anchor \z also refuses a trailing line break.
    static const QRegularExpression pattern(QStringLiteral("\\A-?(?:0|[1-9][0-9]*)(?:\\.[0-9]+)?\\z"));
    if (!pattern.match(text).hasMatch())
        return false;
    // A run of digits too long for a double passes the pattern but fails here, and stays text.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

QString escapedText(const QString& text)
{
    // A text that already looks like an escape would be decoded by the reader, so its first
    // underscore is escaped: _x0041_ becomes _x005F_x0041_. The lookahead leaves the closing
    // underscore unconsumed, so it can open the next match. This must come before the loop below,
    // whose own escapes would otherwise be escaped again.
    static const QRegularExpression escapeLike(QStringLiteral("_(?=[xX][0-9A-Fa-f]{4}_)"));
    QString protectedText = text;
    protectedText.replace(escapeLike, QStringLiteral("_x005F_"));
    QString out;
    out.reserve(protectedText.size());
    // Walking code points instead of UTF-16 units keeps surrogate pairs whole.
    for (const char32_t c : protectedText.toUcs4()) {
        // XML can't carry these characters even as references; U+0001 is written as _x0001_. Tab
        // and line feed pass unchanged, and a carriage return becomes a reference because XML
        // parsers turn a literal one into a line feed.
        if (c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0xFFFE || c == 0xFFFF)
            out += QStringLiteral("_x") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0') + u'_';
        else if (c == 0x0D)
            out += QStringLiteral("&#13;");
        else if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString worksheet(const QList<QStringList>& rows)
{
    QString xml = QStringLiteral("<worksheet xmlns=\"%1\"><sheetData>").arg(officexml::spreadsheetMain);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString number = QString::number(r + 1);
        xml += QStringLiteral("<row r=\"") + number + QStringLiteral("\">");
        const QStringList& cells = rows.at(r);
        for (qsizetype j = 0; j < cells.size(); ++j) {
            const QString& cell = cells.at(j);
            // Counted in UTF-16 units before escaping, so a character outside the basic plane
            // counts as two.
            if (cell.size() > maxCellUnits)
                throw ExportError(ExportError::Kind::cellLength);
            const QString reference = columnName(j) + number;
            // A numeric text holds just digits, a minus sign and a dot, so it goes in unescaped
            // and with its original digits.
            if (isNumeric(cell))
                xml += QStringLiteral("<c r=\"") + reference + QStringLiteral("\" t=\"n\"><v>") + cell +
                       QStringLiteral("</v></c>");
            else
                xml += QStringLiteral("<c r=\"") + reference +
                       QStringLiteral("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">") + escapedText(cell) +
                       QStringLiteral("</t></is></c>");
        }
        xml += QStringLiteral("</row>");
    }
    xml += QStringLiteral("</sheetData></worksheet>");
    return xml;
}

QByteArray make(const QList<QStringList>& rows)
{
    // No rows at all is accepted and gives an empty sheet. Rows may differ in length, so the
    // column limit is checked on each one.
    if (rows.size() > maxRows)
        throw ExportError(ExportError::Kind::sheetSize);
    for (const QStringList& row : rows) {
        if (row.size() > maxColumns)
            throw ExportError(ExportError::Kind::sheetSize);
    }
    const QString sheet = worksheet(rows);
    using officexml::fixedPart;
    const QString types = fixedPart(
        QStringLiteral("Types"), QStringLiteral("xmlns=\"%1\"").arg(officexml::contentTypes),
        {QStringLiteral("<Default Extension=\"rels\" ContentType=\"%1\"/>").arg(officexml::relsType),
         QStringLiteral("<Default Extension=\"xml\" ContentType=\"application/xml\"/>"),
         QStringLiteral("<Override PartName=\"/xl/workbook.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"),
         QStringLiteral("<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>")});
    // The r:id here must equal the relationship Id in workbookRels, whose target is relative to
    // the xl folder.
    const QString workbook = fixedPart(
        QStringLiteral("workbook"),
        QStringLiteral("xmlns=\"%1\" xmlns:r=\"%2\"").arg(officexml::spreadsheetMain, officexml::officeRelationships),
        {QStringLiteral("<sheets><sheet name=\"工作表\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")});
    const QString workbookRels = fixedPart(
        QStringLiteral("Relationships"), QStringLiteral("xmlns=\"%1\"").arg(officexml::relationships),
        {QStringLiteral("<Relationship Id=\"rId1\" Type=\"%1\" Target=\"worksheets/sheet1.xml\"/>")
             .arg(officexml::worksheetType)});
    // These part names must match the overrides in types and the relationship targets.
    return officearchivewriter::make({
        {QStringLiteral("[Content_Types].xml"), types},
        {QStringLiteral("_rels/.rels"), officexml::packageRels(QStringLiteral("xl/workbook.xml"))},
        {QStringLiteral("xl/workbook.xml"), workbook},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
    });
}

}  // namespace spreadsheet
