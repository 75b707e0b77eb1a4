/*
 * Tests for line breaks and trims text one UTF-16 unit at a time, returning new strings that do
 * not depend on the view passed in.
 */
#include "trace/HeuristicText.h"

#include "base/LoweredText.h"
#include "base/Text.h"

namespace heuristictext {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool hasLineBreak(QStringView text)
{
    for (QChar c : text)
        if (isLineBreak(c))
            return true;
    return false;
}

QString lowerTrimmed(QStringView text)
{
    return LoweredText::of(text::trimmed(text));
}

QString trimChars(QStringView text, QStringView chars)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Both loops stop when begin meets end, so text made up only of chars gives an empty string.
    while (begin < end && chars.contains(text[begin]))
        ++begin;
    while (end > begin && chars.contains(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

}  // namespace heuristictext
