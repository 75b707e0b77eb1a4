#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What a model asks to save: a text file, a spreadsheet or a Word document.
struct OutputContent {
    enum class Kind { text, workbook, document };

    Kind kind = Kind::text;
    QString text;                  // text: the file's text; document: its Markdown body
    QList<QStringList> rows;       // workbook: rows of cells
    std::optional<QString> title;  // document

    static OutputContent makeText(QString text);
    static OutputContent makeWorkbook(QList<QStringList> rows);
    static OutputContent makeDocument(std::optional<QString> title, QString markdown);

    // The extensions a file of kind may have, in the order the refusal lists them.
    static const QStringList& extensions(Kind kind);
};
