#pragma once

#include "skins/SkinChanges.h"

#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

// A sticker: the navigator's picture for her id when it loads, else the name
// as text at 0.72 of the side, centred in a square of the given side.
namespace customskinsticker {
void paint(QPainter& painter, const QRectF& square, const QString& name);
double fontSize(double side);
}  // namespace customskinsticker

// The sticker over the chat sidebar, in the blank between its title and list.
// It fills the sidebar it overlays and lets every pointer event through.
class SidebarSkinSticker : public QWidget {
    Q_OBJECT
public:
    explicit SidebarSkinSticker(QWidget* sidebar);

    void setSticker(const std::optional<QString>& name, const StickerOffset& offset);
    const std::optional<QString>& name() const { return m_name; }
    // Where the sticker sits in a sidebar of the width; none when nothing is drawn.
    static std::optional<QRectF> frame(double width, const std::optional<QString>& name, const StickerOffset& offset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_name;
    StickerOffset m_offset;
};

// The composer sticker: a square of height 36 at the composer's top right,
// 16 points in from the trailing edge, shifted by the offset and 14 points up.
namespace composerskinsticker {
QRectF frame(const QRectF& composer, const std::optional<StickerOffset>& offset);
}
