#pragma once

#include "projects/process/ProjectResult.h"

#include <QList>

struct TurnChangedFile;
#include <QString>

// Checks, without running anything, whether the files a turn wrote are
// well-formed: pages and SVG by structure and a compile of their inline
// scripts, scripts by a compile, JSON and XML by a parse, a list of source
// languages by bracket balance, everything by "not empty, not fenced". Pure
// and thread-safe; the run loop calls it off the main thread.
namespace StudioAutoVerifier {

// One file as the turn recorded it.
struct File {
    QString fileName;  // shown in the result line; its extension picks the check
    QString content;
};

// How comments and literals look to the bracket check.
enum class Brackets { cStyle, python, rust };

// The name and recorded text of a changed file.
File file(const TurnChangedFile& changed);

// One line per file in input order ("✓ name · verdict" or "✕ name · message"),
// status 1 when any file failed. Never throws.
ProjectResult verify(const QList<File>& files);

// The verdict text for text with the lower-cased extension; throws
// WorkspaceError with the failure message.
QString check(const QString& text, const QString& extension);

// Throws WorkspaceError "XML 第 N 行格式错误" or "未找到 SVG 根元素".
void xml(const QString& text, bool svg);

// True when compiled without a syntax error, false when module code cannot be
// compiled as a function body; throws WorkspaceError with the engine's message.
bool javascript(const QString& text, bool module);

// Throws WorkspaceError "括号不匹配" or "缺少闭合符号 " + the owed closer.
void delimiters(const QString& text, Brackets syntax);

}  // namespace StudioAutoVerifier
