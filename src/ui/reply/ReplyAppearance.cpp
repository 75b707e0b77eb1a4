/*
 * Picks reply colours by appearance: dark is tested before the skin, and packed numbers are split
 * into channels.
 */
#include "ui/reply/ReplyAppearance.h"

QColor ReplyAppearance::codeBackground() const
{
    if (dark)
        return QColor(255, 255, 255, int(0.12 * 255));
    if (skin.isClassic())
        return QColor(242, 240, 235);
    return QColor::fromRgbF(0.945f, 0.945f, 0.945f);
}

QColor ReplyAppearance::pick(unsigned darkValue, unsigned lightValue) const
{
    const unsigned v = dark ? darkValue : lightValue;
    // 0x0A64D8 gives 10, 100 and 216.
    return QColor(int(v >> 16), int((v >> 8) & 0xFF), int(v & 0xFF));
}
