#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

// Keeps a pop-up window at the size its content asks for, also when the
// content grows after it opened, and inside the screen's available area:
// below its anchor when there is room, else above it, never past an edge.
class PopoverFit : public QObject {
public:
    // anchor: the global rectangle the pop-up hangs from; leading: the pop-up's
    // left edge for a given width. The pop-up owns the fit.
    PopoverFit(QWidget* popover, std::function<QRect()> anchor, std::function<int(int width)> leading, int gap = 4);

    // Sizes and places the pop-up now.
    void place();

    // Where a pop-up of that size goes for the anchor inside the area.
    static QPoint position(const QSize& size, const QRect& anchor, int left, const QRect& area, int gap);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_popover;
    std::function<QRect()> m_anchor;
    std::function<int(int)> m_leading;
    int m_gap;
    bool m_scheduled = false;
};
