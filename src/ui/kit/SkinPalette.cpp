/*
 * Turns an AppSkin's float colours into the QColor set that widgets draw with; the two built-in
 * palettes go through of() as well.
 */
#include "ui/kit/SkinPalette.h"

QColor SkinPalette::color(const SkinColor& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

SkinPalette SkinPalette::of(const AppSkin& skin)
{
    return SkinPalette{skin.id(),           color(skin.surface()), color(skin.panel()),
                       color(skin.sidebar()), color(skin.selected()), color(skin.line()),
                       color(skin.muted()),   color(skin.text()),    color(skin.accent()),
                       color(skin.bubble()),  skin.isPlain()};
}

SkinPalette SkinPalette::classic()
{
    return of(AppSkin::classic());
}

SkinPalette SkinPalette::sage()
{
    return of(AppSkin::sage());
}

QColor SkinPalette::hoverTint() const
{
    // The classic tint is fixed and opaque; other skins thin their own selection colour.
    return isClassic() ? QColor(0xEEECE7) : withAlpha(selected, 0.65);
}

QColor SkinPalette::withAlpha(QColor color, double opacity)
{
    // Multiplies the alpha already there: 0.5 at opacity 0.65 becomes 0.325.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
