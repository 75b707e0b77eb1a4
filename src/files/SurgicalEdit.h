#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace LocalFiles {

// One requested change of edit_text_file.
struct EditHunk {
    QString oldText;  // non-empty
    QString newText;  // may be empty, never equal to oldText
    bool replaceAll = false;

    // The hunks of a tool call, from its "edits" array or from its top level.
    // Throws WorkspaceError.
    static QList<EditHunk> parse(const QJsonObject& arguments);
};

struct EditResult {
    QByteArray bytes;
    int count = 0;  // replacements made, at least 1
};

// Replaces old in original: the exact bytes first, then with the file's line
// endings, then whole lines compared without trailing blanks. An ambiguous
// match is refused unless replaceAll. Throws WorkspaceError; touches no file.
EditResult applySurgicalEdit(const QByteArray& original, const QString& oldText, const QString& newText, bool replaceAll);

// Where to look in text for old: "文件共 N 行，请检查第 L 行附近，…".
QString lineHint(const QString& text, const QString& oldText);

}  // namespace LocalFiles
