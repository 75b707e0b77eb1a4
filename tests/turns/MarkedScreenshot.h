#pragma once

#include "attachments/ChatImageStore.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QUuid>
#include <optional>

namespace turntest {

// A 2048 x 1280 window shot with a red frame drawn round frame (none: no
// frame), stored as a PNG among the workspace's chat pictures.
inline ChatImageReference markedScreenshot(Workspace& workspace, std::optional<QRect> frame)
{
    QImage shot(2048, 1280, QImage::Format_RGB32);
    shot.fill(QColor(245, 244, 240));
    {
        QPainter painter(&shot);
        painter.fillRect(QRect(0, 0, 420, 1280), QColor(236, 233, 226));
        if (frame) {
            painter.setPen(QPen(QColor(230, 30, 40), 8));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(*frame);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "PNG");
    PreparedChatImage image;
    image.reference.id = QUuid::createUuid();
    image.reference.name = QStringLiteral("截图.png");
    image.reference.format = ChatImageReference::Format::png;
    image.data = png;
    ChatImageStore(workspace.composer().imageFolder()).save({image});
    return image.reference;
}

// Where the frames point: the sidebar's top and the composer's corner.
inline const QRect sidebarFrame(40, 60, 300, 160);
inline const QRect composerFrame(1500, 1060, 420, 160);

}  // namespace turntest
