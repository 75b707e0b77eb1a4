#pragma once

#include <QColor>
#include <QString>

// The colour set every view of the main window draws with. The skins issue
// replaces this with the full skin catalogue; until then the two plain
// built-in skins are known and every other id reads as classic.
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

    static SkinPalette classic();
    static SkinPalette sage();
    // The skin of a stored id; classic when the id names none.
    static SkinPalette forId(const QString& id);

    bool isClassic() const { return id == QStringLiteral("classic"); }
    // Hover tint of sidebar rows and headings.
    QColor hoverTint() const;
    static QColor withAlpha(QColor color, double opacity);
};
