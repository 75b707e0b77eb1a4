/*
 * Hands a workbook's rows to the spreadsheet writer and every other kind's title and text to the
 * Word writer.
 */
#include "turns/save/OfficeFileBuilder.h"

#include "attachments/office/Spreadsheet.h"
#include "attachments/office/WordDocument.h"

QByteArray officeFileBytes(const OutputContent& content)
{
    if (content.kind == OutputContent::Kind::workbook)
        return spreadsheet::make(content.rows);
    return worddocument::make(content.title, content.text);
}
