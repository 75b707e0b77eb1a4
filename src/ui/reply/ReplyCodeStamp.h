#pragma once

#include "ui/reply/ReplyAppearance.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QPainter;
class QWidget;
class ReplyCodeCard;

// Draws folded code cards without making them: a hidden card of the view's
// own is set to a block and drawn once into a picture, which the blocks of
// the same header and width share. A streaming reply shows its cards this
// way until one is touched or the stream ends.
class ReplyCodeStamp {
public:
    ReplyCodeStamp(ReplyAppearance look, QWidget* view);
    ~ReplyCodeStamp();

    void paint(QPainter& painter, const QPoint& at, int width, const QString& language, const QString& source);
    // The hidden card, made on first paint.
    ReplyCodeCard* card() const { return m_card; }

private:
    ReplyAppearance m_look;
    QWidget* m_view;
    QPointer<ReplyCodeCard> m_card;
    // By language, copy button on or off; all of one width and pixel ratio.
    QHash<QString, QPixmap> m_pictures;
    QSize m_picturesSize;
    qreal m_picturesRatio = 0;
};
