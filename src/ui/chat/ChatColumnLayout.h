#pragma once

#include <QVBoxLayout>

// The transcript's column: each item at its height for the width, one below
// the other, however tall the whole; height beyond what the items need goes to
// the spacer items. A box layout caps its heights at 524,287 pixels, past which
// a long conversation's rows would lie outside the area that is drawn, while
// the scroll bar still offered the whole range. A row that grows lays its
// containers out from the inside out, so this layout may run once at its old
// height before the content takes the new one: the rows keep the heights they
// need rather than being squeezed, which would move and repaint every row.
class ChatColumnLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    // The height of the items laid out at width, margins included.
    qint64 needed(int width) const;

    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
