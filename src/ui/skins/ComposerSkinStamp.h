#pragma once

#include "skins/AppSkin.h"

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// The tilted stamp that marks the composer with the skin in use: the themed
// stamp picture, a generated skin's emblem or first sticker, or its motif
// symbol in the accent colour, on a white rounded tile.
class ComposerSkinStamp : public QWidget {
    Q_OBJECT
public:
    enum class Content { picture, emblem, sticker, symbol, none };

    explicit ComposerSkinStamp(QWidget* parent = nullptr);
    void setSkin(const AppSkin& skin);
    const AppSkin& skin() const { return m_skin; }

    static Content content(const AppSkin& skin);
    // The 31-point tile, tilted 7 degrees, centred in area.
    static void paint(QPainter& painter, const QRectF& area, const AppSkin& skin);
    // Whether the composer shows a stamp: a themed or generated skin without a composer sticker.
    static bool shown(const AppSkin& skin, bool hasComposerSticker);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppSkin m_skin;
};
