#pragma once

#include "skins/AppSkin.h"

#include <QColor>
#include <QString>

// The colour set every view of the main window draws with: the nine colours
// of the skin in use, as widgets take them.
struct SkinPalette {
    QString id;
    QColor surface;
    QColor panel;
    QColor sidebar;
    QColor selected;
    QColor line;
    QColor muted;
    QColor text;
    QColor accent;
    QColor bubble;
    // The themed and generated skins let the wallpaper show through.
    bool plain = true;

    static SkinPalette of(const AppSkin& skin);
    static SkinPalette classic();
    static SkinPalette sage();
    static QColor color(const SkinColor& color);

    bool isClassic() const { return id == QStringLiteral("classic"); }
    // Hover tint of sidebar rows and headings.
    QColor hoverTint() const;
    static QColor withAlpha(QColor color, double opacity);

    bool operator==(const SkinPalette&) const = default;
};
