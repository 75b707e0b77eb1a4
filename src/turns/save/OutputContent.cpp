/*
 * Builds the content of a save and maps each kind to its permitted extensions. Each factory sets
 * the kind together with just the fields that kind uses; the others keep their defaults, so a
 * reader has to look at the kind before the fields.
 */
#include "turns/save/OutputContent.h"

OutputContent OutputContent::makeText(QString text)
{
    OutputContent content;
    content.kind = Kind::text;
    content.text = std::move(text);
    return content;
}

OutputContent OutputContent::makeWorkbook(QList<QStringList> rows)
{
    OutputContent content;
    content.kind = Kind::workbook;
    content.rows = std::move(rows);
    return content;
}

OutputContent OutputContent::makeDocument(std::optional<QString> title, QString markdown)
{
    OutputContent content;
    content.kind = Kind::document;
    content.title = std::move(title);
    content.text = std::move(markdown);
    return content;
}

const QStringList& OutputContent::extensions(Kind kind)
{
    // The lists are function statics: built once, on the first call, and kept, so the returned
    // reference stays valid.
    static const QStringList text{
        QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("html"),  QStringLiteral("htm"),
        QStringLiteral("svg"),  QStringLiteral("js"),   QStringLiteral("mjs"),   QStringLiteral("ts"),
        QStringLiteral("py"),   QStringLiteral("sh"),   QStringLiteral("zsh"),   QStringLiteral("rb"),
        QStringLiteral("swift"), QStringLiteral("csv"), QStringLiteral("json"),  QStringLiteral("yaml"),
        QStringLiteral("yml"),  QStringLiteral("xml"),  QStringLiteral("sql"),   QStringLiteral("css"),
    };
    static const QStringList workbook{QStringLiteral("xlsx")};
    static const QStringList document{QStringLiteral("docx")};
    switch (kind) {
    case Kind::workbook:
        return workbook;
    case Kind::document:
        return document;
    // Text leaves the switch for the last return, which also gives a value outside the enumerators
    // a result.
    case Kind::text:
        break;
    }
    return text;
}
