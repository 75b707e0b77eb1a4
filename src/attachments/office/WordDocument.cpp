/*
 * Builds a DOCX package from a title and reply Markdown. The parsed blocks are turned one after
 * another into WordprocessingML and appended to one body string, which is closed with the page
 * setup and packed with its content types and package relationships. Paragraphs, including those
 * in table cells, are made of runs, and the text of a run is cleaned and escaped there, so callers
 * pass it raw. Nothing is shared between calls.
 */
#include "attachments/office/WordDocument.h"

#include "attachments/office/OfficeArchiveWriter.h"
#include "attachments/office/OfficeXml.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "markdown/ReplyBlock.h"

#include <QRegularExpression>

namespace {

// The page width less both side margins in make, in twentieths of a point: 11906 - 2 * 1440 =
// 9026. Change them together.
constexpr int textWidth = 9026;

QString cleaned(QString piece)
{
    // XML 1.0 forbids these characters, and one of them would make the document unreadable. Tab,
    // line feed and carriage return stay.
    static const QRegularExpression control(QStringLiteral("[\\x{0}-\\x{8}\\x{B}\\x{C}\\x{E}-\\x{1F}\\x{FFFE}\\x{FFFF}]"));
    piece.remove(control);
    // The ampersand goes first; later it would also escape the ampersands of the entities added
    // below.
    piece.replace(u'&', QStringLiteral("&amp;"));
    piece.replace(u'<', QStringLiteral("&lt;"));
    piece.replace(u'>', QStringLiteral("&gt;"));
    return piece;
}

QString run(const QString& piece, int size, bool bold)
{
    // The schema fixes the order of run properties: fonts, bold, size, language.
    QString xml = QStringLiteral("<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"PingFang SC\"/>\n");
    if (bold)
        xml += QStringLiteral("<w:b/>");
    // The size is in half-points, so 22 means 11 pt. It is filled in before the text is appended,
    // so a %1 in the text is left alone.
    xml += QStringLiteral("<w:sz w:val=\"%1\"/><w:lang w:eastAsia=\"zh-CN\"/></w:rPr>\n").arg(size);
    xml += QStringLiteral("<w:t xml:space=\"preserve\">") + cleaned(piece) + QStringLiteral("</w:t></w:r>");
    return xml;
}

[[noreturn]] void tooManyColumns()
{
    throw WorkspaceError(QStringLiteral("Word 表格最多支持 63 列。"));
}

}  // namespace

namespace worddocument {

QString paragraph(const QString& text, int size, bool bold, std::optional<int> outline, int indent)
{
    // Spacing, indent and outline level also follow schema order. The outline level counts from 0,
    // so 0 marks a top-level heading.
    QString xml = QStringLiteral("<w:p><w:pPr><w:spacing w:after=\"120\" w:line=\"340\" w:lineRule=\"auto\"/>");
    if (indent > 0)
        xml += QStringLiteral("<w:ind w:left=\"%1\" w:hanging=\"300\"/>").arg(indent);
    if (outline)
        xml += QStringLiteral("<w:outlineLvl w:val=\"%1\"/>").arg(*outline);
    xml += QStringLiteral("</w:pPr>");
    // Pieces with an odd index lie between two markers: "a **b** c" splits into "a ", "b" and "
    // c", and just the middle one is bold.
    QStringList pieces = text.split(QStringLiteral("**"));
    const qsizetype last = pieces.size() - 1;
    // An odd last index means an odd number of markers. In "a **b" the last index is 1, so that
    // piece gets its asterisks back and isn't made bold by them.
    const bool unclosed = last % 2 == 1;
    if (unclosed)
        pieces[last].prepend(QStringLiteral("**"));
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        // A text such as "**b**" has empty pieces at both ends, which need no run. An empty text
        // gives a paragraph without runs, which still shows as a blank line.
        if (pieces.at(k).isEmpty())
            continue;
        // With bold set, the whole paragraph is bold and paired markers just disappear.
        const bool pieceBold = bold || (k % 2 == 1 && !(unclosed && k == last));
        xml += run(pieces.at(k), size, pieceBold);
    }
    xml += QStringLiteral("</w:p>");
    return xml;
}

QString render(const ReplyTable& table)
{
    const qsizetype columns = table.header.size();
    // This must come before the division below, which a table without columns would turn into a
    // division by zero.
    if (columns == 0 || columns > maxTableColumns)
        tooManyColumns();
    // Rounded down: three columns get 3008 each, and the 2 units left over are dropped. The table
    // itself is set to 5000 fiftieths of a percent, the full text width.
    const QString width = QString::number(textWidth / columns);
    QString xml = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders>");
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        xml += QStringLiteral("<w:%1 w:val=\"single\" w:sz=\"6\" w:color=\"BAC6D6\"/>").arg(QLatin1String(side));
    xml += QStringLiteral("</w:tblBorders></w:tblPr><w:tblGrid>");
    for (qsizetype c = 0; c < columns; ++c)
        xml += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(width);
    xml += QStringLiteral("</w:tblGrid>");
    // Appends to xml by reference. A table cell must contain a paragraph, and paragraph returns
    // one even for an empty cell. The header row is marked so that Word repeats it on each page
    // the table reaches.
    auto row = [&](const QStringList& cells, bool header) {
        xml += QStringLiteral("<w:tr>");
        if (header)
            xml += QStringLiteral("<w:trPr><w:tblHeader/></w:trPr>");
        for (const QString& cell : cells) {
            xml += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/>").arg(width);
            if (header)
                xml += QStringLiteral("<w:shd w:val=\"clear\" w:fill=\"E5EDF6\"/>");
            xml += QStringLiteral("</w:tcPr>") + paragraph(cell, 21, header, std::nullopt, 0) + QStringLiteral("</w:tc>");
        }
        xml += QStringLiteral("</w:tr>");
    };
    row(table.header, true);
    for (const QStringList& cells : table.rows)
        row(cells, false);
    // The empty paragraph keeps Word from joining this table to one that follows directly.
    xml += QStringLiteral("</w:tbl><w:p/>");
    return xml;
}

QByteArray make(const std::optional<QString>& title, const QString& markdown)
{
    QString body;
    if (title) {
        // A title of blanks alone adds no paragraph.
        const QString trimmed = text::trimmed(*title);
        if (!trimmed.isEmpty())
            body += paragraph(trimmed, 40, true, std::nullopt, 0);
    }
    for (const ReplyBlock& block : ReplyBlock::parse(markdown)) {
        switch (block.style.kind) {
        case ReplyBlock::Kind::heading:
            // Levels 1, 2 and 3 get sizes 32, 28 and 24, and deeper ones stay at 24. The outline
            // level is one less than the heading level.
            body += paragraph(block.text, std::max(24, 36 - 4 * block.style.level), true, block.style.level - 1, 0);
            break;
        case ReplyBlock::Kind::item:
            // Depth 0 is indented by 360 and depth 2 by 1080, always more than the hanging 300
            // that paragraph gives the marker.
            body += paragraph(block.style.marker + QStringLiteral("  ") + block.text, 22, false, std::nullopt,
                              (block.style.depth + 1) * 360);
            break;
        case ReplyBlock::Kind::table:
            body += render(block.style.table);
            break;
        case ReplyBlock::Kind::rule:
            body += QStringLiteral("<w:p/>");
            break;
        case ReplyBlock::Kind::code:
        case ReplyBlock::Kind::paragraph:
        case ReplyBlock::Kind::quote:
            // A line feed inside a run doesn't break the line in Word, so each line becomes its
            // own paragraph. Empty lines are kept, which preserves the gaps in code.
            for (const QString& line : block.text.split(u'\n'))
                body += paragraph(line, 22, false, std::nullopt, 0);
            break;
        }
    }
    // The namespace is filled in before body is appended, so a %1 in the reply stays as typed. The
    // section properties must be the last child of the body.
    const QString document =
        QStringLiteral("<w:document xmlns:w=\"%1\">\n<w:body>").arg(officexml::wordMain) + body +
        QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>\n"
                       "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" "
                       "w:footer=\"720\" w:gutter=\"0\"/>\n</w:sectPr></w:body></w:document>");
    using officexml::fixedPart;
    const QString types = fixedPart(
        QStringLiteral("Types"), QStringLiteral("xmlns=\"%1\"").arg(officexml::contentTypes),
        {QStringLiteral("<Default Extension=\"rels\" ContentType=\"%1\"/>").arg(officexml::relsType),
         QStringLiteral("<Default Extension=\"xml\" ContentType=\"application/xml\"/>"),
         QStringLiteral("<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>")});
    return officearchivewriter::make({
        {QStringLiteral("[Content_Types].xml"), types},
        {QStringLiteral("_rels/.rels"), officexml::packageRels(QStringLiteral("word/document.xml"))},
        {QStringLiteral("word/document.xml"), document},
    });
}

}  // namespace worddocument
