#pragma once

#include "monitor/VisualActivityActions.h"
#include "ui/reply/ReplyAppearance.h"

#include <QColor>

// The colour set of the trace views: the system's own colours for classic
// in the dark scheme, the skin's colours otherwise.
struct ThinkingInk {
    ReplyAppearance look;
    // How a step's screenshot is previewed ("查看画面"); the transcript supplies it.
    VisualActivityActions visualActivity;

    bool darkClassic() const { return look.skin.isClassic() && look.dark; }
    bool lightClassic() const { return look.skin.isClassic() && !look.dark; }
    QColor text() const { return darkClassic() ? QColor(0xEE, 0xEE, 0xEE) : look.skin.text; }
    QColor muted() const { return darkClassic() ? QColor(0x9A, 0x9A, 0x9A) : look.skin.muted; }
    QColor textAt(double opacity) const { return SkinPalette::withAlpha(text(), opacity); }
    // Background of a file chip: panel with a line edge for light classic.
    QString filePillStyle(double opacity) const;
    static QString rgba(const QColor& c) { return c.name(QColor::HexArgb); }
};
