/*
 * Draws a snapshot's picture and keeps a child cursor widget over the point the snapshot names.
 * Painting and cursor placement both go through pixels() and displayedImageRect(), so the pointer
 * stays aligned with the picture at any size. New input and resizes run placeCursor(), which
 * creates, rebuilds, pulses, moves or removes the cursor. The picture cache and the decode counter
 * are shared by all views in the process.
 */
#include "ui/monitor/VisualFrameView.h"

#include "platform/ReduceMotion.h"
#include "ui/desktop/VirtualAgentCursorView.h"

#include <QCache>
#include <QImageReader>
#include <QPainter>
#include <QPropertyAnimation>
#include <cmath>

namespace {

// Keyed by the reference's id, each picture at the default cost of 1. The cache owns its images
// and drops the least recently used one when full.
QCache<QUuid, QImage>& cache()
{
    static QCache<QUuid, QImage> pictures(16);
    return pictures;
}

int& decodes()
{
    static int count = 0;
    return count;
}

// False for a missing value, NaN or infinity.
bool finite(const std::optional<double>& value)
{
    return value && std::isfinite(*value);
}

}  // namespace

VisualFrameView::VisualFrameView(VisualActivityActions actions, Input input, bool fit, double cursorSize,
                                 QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_input(std::move(input)), m_fit(fit), m_cursorSize(cursorSize)
{
    // Promises Qt that paintEvent() covers every pixel, which is why painting begins by filling
    // the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    placeCursor(false);
}

QRectF VisualFrameView::displayedImageRect(QSizeF imageSize, QSizeF containerSize, bool fit)
{
    const double iw = imageSize.width(), ih = imageSize.height();
    const double cw = containerSize.width(), ch = containerSize.height();
    // The negated comparisons also reject NaN.
    if (!(iw > 0) || !(ih > 0) || !(cw > 0) || !(ch > 0))
        return {};
    const double sy = ch / ih;
    const double sx = cw / iw;
    // The smaller scale shows everything, the larger leaves no gap. For 1600 × 900 in 320 × 200
    // the scales are 0.2 and 0.222: fitted gives 320 × 180 at y 10, filled about 356 × 200 at x
    // -18.
    const double s = fit ? std::min(sx, sy) : std::max(sx, sy);
    const double w = iw * s;
    const double h = ih * s;
    return QRectF((cw - w) / 2, fit ? (ch - h) / 2 : 0, w, h);
}

std::optional<QImage> VisualFrameView::pixels(const VisualActivityActions& actions, const ChatImageReference& reference)
{
    // Returned by value, since a later insert may evict the cached object.
    if (const QImage* hit = cache().object(reference.id))
        return *hit;
    const std::optional<QString> file = actions.fileOf(reference);
    if (!file)
        return std::nullopt;
    // Counted before reading, so a failed decode counts too, while a cache hit does not.
    ++decodes();
    QImageReader reader(*file);
    // Applies the orientation stored in the file, so the size used for the layout matches the
    // upright picture.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // The cache takes ownership of this copy; QImage shares its pixel data, so the pixels are not
    // duplicated.
    cache().insert(reference.id, new QImage(image));
    return image;
}

int VisualFrameView::decodeCount()
{
    return decodes();
}

void VisualFrameView::setInput(const Input& input)
{
    if (input == m_input)
        return;
    // Must be compared before m_input is replaced.
    const bool moved = input.snapshot.cursorX != m_input.snapshot.cursorX
                       || input.snapshot.cursorY != m_input.snapshot.cursorY;
    m_input = input;
    placeCursor(moved && m_input.live);
    update();
}

std::optional<QPointF> VisualFrameView::cursorCentre() const
{
    const OperationVisualSnapshot& snapshot = m_input.snapshot;
    if (!finite(snapshot.cursorX) || !finite(snapshot.cursorY))
        return std::nullopt;
    const std::optional<QImage> picture = pixels(m_actions, m_input.reference);
    if (!picture)
        return std::nullopt;
    const QRectF r = displayedImageRect(picture->size(), size(), m_fit);
    // Cursor coordinates are fractions of the picture: 0.5 is its middle, wherever the picture
    // lies in the view. They are not clamped, so values outside 0 to 1 land outside the picture.
    return QPointF(r.left() + *snapshot.cursorX * r.width(), r.top() + *snapshot.cursorY * r.height());
}

void VisualFrameView::placeCursor(bool animate)
{
    const std::optional<QPointF> centre = cursorCentre();
    if (!centre) {
        delete m_cursor;
        m_cursor = nullptr;
        m_pulseID.reset();
        return;
    }
    const std::optional<QUuid> pulseID =
        m_input.snapshot.cursorPulse ? std::optional<QUuid>(m_input.reference.id) : std::nullopt;
    // Liveness is handed over only at construction, so a change needs a new cursor. A running
    // glide is the old cursor's child and goes with it.
    if (m_cursor && m_cursorLive != m_input.live) {
        delete m_cursor;
        m_cursor = nullptr;
    }
    if (!m_cursor) {
        m_cursor = new VirtualAgentCursorView(m_cursorSize, m_input.live, pulseID.has_value(), this);
        m_cursorLive = m_input.live;
        m_pulseID = pulseID;
        // A new cursor has no earlier position to glide from.
        animate = false;
        // A pulse plays once per picture id; further input with the same id only moves the cursor.
        m_cursor->show();
    } else if (pulseID && pulseID != m_pulseID) {
        m_pulseID = pulseID;
        m_cursor->pulse();
    } else {
        m_pulseID = pulseID;
    }
    // move() sets the top-left corner, so half the cursor's size is taken off the centre.
    const QPoint target = (*centre - QPointF(m_cursor->width() / 2.0, m_cursor->height() / 2.0)).toPoint();
    // An older glide would keep writing the position. Stopping it also deletes it, and the
    // QPointer then reads null.
    if (m_glide)
        m_glide->stop();
    if (animate && !reducemotion::enabled()) {
        // With no start value set, the glide starts from wherever the cursor is now.
        auto* glide = new QPropertyAnimation(m_cursor, "pos", m_cursor);
        glide->setDuration(360);
        QEasingCurve spring(QEasingCurve::OutBack);
        spring.setOvershoot(0.6);
        glide->setEasingCurve(spring);
        glide->setEndValue(target);
        m_glide = glide;
        glide->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_cursor->move(target);
    }
}

void VisualFrameView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The point shifts with the layout here, not because the agent moved, so the cursor jumps
    // without a glide.
    placeCursor(false);
}

void VisualFrameView::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const std::optional<QImage> picture = pixels(m_actions, m_input.reference);
    if (!picture)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(displayedImageRect(picture->size(), size(), m_fit), *picture);
}
