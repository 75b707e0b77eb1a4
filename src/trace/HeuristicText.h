#pragma once

#include <QString>
#include <QStringView>

// Small text steps shared by the turn heuristics.
namespace heuristictext {

// Any of U+000A..U+000D, U+0085, U+2028, U+2029.
bool isLineBreak(QChar c);
bool hasLineBreak(QStringView text);

// Trimmed of white space and line breaks, then lowercased (locale independent).
QString lowerTrimmed(QStringView text);

// Removes every leading and trailing character that is in chars.
QString trimChars(QStringView text, QStringView chars);

}  // namespace heuristictext
