#pragma once

#include <QString>
#include <QStringList>

// A file's text as the editor's lines, and back. A text document keeps lines
// without their ends and turns no-break spaces into spaces when read as plain
// text; this keeps each line's own end ("\r\n", "\n", "\r", ...) and every
// character, so lines the user did not touch come back byte for byte. A line
// break the user adds takes the file's most common line end, else "\n".
class LibraryEditorLines {
public:
    LibraryEditorLines() = default;
    explicit LibraryEditorLines(const QString& content);

    // The lines, without their ends (a text ending in a line end has an empty last line).
    const QStringList& lines() const { return m_lines; }

    // The file text for the lines the editor now holds; origins[i] is the
    // index of the loaded line edited[i] grew from, -1 for a line the user
    // made. Unchanged lines at the start and the end keep their ends; in
    // between, a loaded line's end follows the last of the new lines split
    // off after it, and every other break takes the usual end.
    QString join(const QStringList& edited, const QList<int>& origins = {}) const;

    // Lines of any text, each end taken as a break.
    static QStringList split(const QString& text);

private:
    QStringList m_lines;
    QStringList m_ends;  // m_ends[i] follows m_lines[i]
    QString m_usual = QStringLiteral("\n");
};
