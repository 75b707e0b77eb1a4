#pragma once

#include "ui/kit/SkinPalette.h"

#include <QColor>
#include <QUrl>
#include <functional>

// The skin and colour scheme a reply view draws in, and the link opener the
// window installs (its opener decides which addresses the system may open).
struct ReplyAppearance {
    SkinPalette skin = SkinPalette::classic();
    bool dark = false;
    std::function<void(const QUrl&)> openUrl;

    QColor primary() const { return dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x1C, 0x19, 0x17); }
    QColor secondary() const { return dark ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x73, 0x70, 0x6B); }
    QColor link() const { return dark ? QColor(0x4D, 0xA3, 0xFF) : QColor(0x0A, 0x64, 0xD8); }
    // White at 0.12 when dark; warm grey with classic; grey 0.945 otherwise.
    QColor codeBackground() const;
    // 0xRRGGBB for the dark and for the light appearance.
    QColor pick(unsigned darkValue, unsigned lightValue) const;
};
