#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct ReplyTable;

// DOCX files on an A4 page from an optional title and reply Markdown: the
// blocks of the reply parser become directly formatted paragraphs and
// tables, spans between double asterisks bold runs.
namespace worddocument {

inline constexpr int maxTableColumns = 63;

// Throws WorkspaceError "Word 表格最多支持 63 列。" or the archive writer's error.
QByteArray make(const std::optional<QString>& title, const QString& markdown);

QString paragraph(const QString& text, int size, bool bold, std::optional<int> outline, int indent);
QString render(const ReplyTable& table);

}  // namespace worddocument
