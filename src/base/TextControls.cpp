/*
 * Finds characters that are invisible or disturb the layout, and writes them out as visible
 * escapes. hasInvisibleOrBreaking tests for the wider set, with format characters of each kind;
 * escapedLayoutControls changes a narrower one, plus lone surrogates, and returns the text as it
 * is when its first pass finds none.
 */
#include "base/TextControls.h"

#include <QList>

#include <algorithm>

namespace text {

namespace {

bool invisibleOrBreaking(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

bool layoutControl(char32_t scalar)
{
    // The bidirectional controls are listed one by one because the rest of their category,
    // Other_Format, must stay as it is: the zero-width joiner in it holds emoji sequences
    // together.
    const bool bidi = scalar == 0x061C || scalar == 0x200E || scalar == 0x200F || (scalar >= 0x202A && scalar <= 0x202E)
                      || (scalar >= 0x2066 && scalar <= 0x2069);
    const QChar::Category category = QChar::category(scalar);
    return bidi || category == QChar::Other_Control || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

}  // namespace

bool hasInvisibleOrBreaking(QStringView text)
{
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint scalar) { return invisibleOrBreaking(scalar); });
}

QString escapedLayoutControls(QStringView text, bool keepLines)
{
    // Lone surrogates are walked one unit at a time: a name's byte that is not UTF-8 (rawname) is one.
    QList<char32_t> scalars;
    scalars.reserve(text.size());
    bool escapes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            scalars.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            scalars.append(c.unicode());
            // layoutControl does not cover surrogates, so a lone one has to be noted here.
            escapes = escapes || c.isSurrogate();
        }
        escapes = escapes || layoutControl(scalars.back());
    }
    if (!escapes)
        return text.toString();
    QString shown;
    for (const char32_t scalar : scalars) {
        if (keepLines && (scalar == '\n' || scalar == '\t'))
            shown += QChar(scalar);
        else if (scalar == '\n')
            shown += QStringLiteral("\\n");
        else if (scalar == '\t')
            shown += QStringLiteral("\\t");
        else if (scalar >= 0xDC80 && scalar <= 0xDCFF)
            shown += QStringLiteral("\\x%1").arg(uint(scalar - 0xDC00), 2, 16, QLatin1Char('0'));
        else if (layoutControl(scalar) || QChar::isSurrogate(scalar))
            shown += QStringLiteral("\\u{") + QString::number(uint(scalar), 16).toUpper().rightJustified(4, u'0')
                     + QLatin1Char('}');
        else
            shown += QString::fromUcs4(&scalar, 1);
    }
    return shown;
}

}  // namespace text
