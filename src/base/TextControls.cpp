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
    const QList<uint> scalars = text.toUcs4();
    if (std::none_of(scalars.begin(), scalars.end(), [](uint scalar) { return layoutControl(scalar); }))
        return text.toString();
    QString shown;
    for (const uint scalar : scalars) {
        if (keepLines && (scalar == '\n' || scalar == '\t'))
            shown += QChar(scalar);
        else if (scalar == '\n')
            shown += QStringLiteral("\\n");
        else if (scalar == '\t')
            shown += QStringLiteral("\\t");
        else if (layoutControl(scalar))
            shown += QStringLiteral("\\u{") + QString::number(scalar, 16).toUpper().rightJustified(4, u'0')
                     + QLatin1Char('}');
        else
            shown += QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1);
    }
    return shown;
}

}  // namespace text
