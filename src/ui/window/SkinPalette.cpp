/*
 * Builds the classic and sage colour sets and derives tints from them; forId() matches the id
 * exactly, case included.
 */
#include "ui/window/SkinPalette.h"

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

}  // namespace

SkinPalette SkinPalette::classic()
{
    return SkinPalette{QStringLiteral("classic"), QColor(0xFCFBF9), QColor(0xF7F6F2), QColor(0xF4F3EF),
                       QColor(0xE8E6E0), QColor(0xE6E4DE), QColor(0x6E6D68), QColor(0x18181B),
                       QColor(0x1C1D20), QColor(0xEFECE6), true};
}

SkinPalette SkinPalette::sage()
{
    const QColor sidebar = rgb(0.885, 0.924, 0.886);
    const QColor accent = rgb(0.18, 0.37, 0.31);
    // The values are positional and must follow the field order of the struct. Here panel and
    // sidebar share one colour, as do accent and bubble.
    return SkinPalette{QStringLiteral("sage"), rgb(0.97, 0.98, 0.959), sidebar, sidebar, rgb(0.79, 0.86, 0.80),
                       rgb(0.77, 0.83, 0.78), rgb(0.32, 0.40, 0.34), rgb(0.13, 0.20, 0.16), accent, accent, true};
}

SkinPalette SkinPalette::forId(const QString& id)
{
    if (id == QStringLiteral("sage"))
        return sage();
    return classic();
}

QColor SkinPalette::hoverTint() const
{
    return isClassic() ? QColor(0xEEECE7) : withAlpha(selected, 0.65);
}

QColor SkinPalette::withAlpha(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 with opacity 0.5 gives 0.25, not 0.5.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
