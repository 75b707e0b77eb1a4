#pragma once

#include "base/Errors.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// One-sheet XLSX workbooks from rows of cell texts: plain decimal numbers
// become numeric cells, every other text an inline string.
namespace spreadsheet {

class ExportError : public WorkspaceError {
public:
    enum class Kind { sheetSize, cellLength };
    explicit ExportError(Kind kind);
    Kind kind() const { return m_kind; }
    bool operator==(const ExportError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

inline constexpr qsizetype maxRows = 1048576;
inline constexpr qsizetype maxColumns = 16384;
inline constexpr qsizetype maxCellUnits = 32767;

// Throws ExportError, or WorkspaceError when the package is too large.
QByteArray make(const QList<QStringList>& rows);

QString worksheet(const QList<QStringList>& rows);
QString columnName(qsizetype index);
QString escapedText(const QString& text);
bool isNumeric(const QString& text);

}  // namespace spreadsheet
