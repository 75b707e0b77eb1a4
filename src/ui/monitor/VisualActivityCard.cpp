/*
 * Shows one snapshot as a card: icon, headline and status in a header, with the picture below when
 * there is one. Input goes through refresh(), which updates the child widgets and then has
 * layoutThumb() fix the card's height for its width. A resize runs the same layout again, so
 * height follows width at all times. The card handles hovering and clicks itself and opens the
 * preview only when the snapshot has a picture. A separate, static row for milestones is built at
 * the end.
 */
#include "ui/monitor/VisualActivityCard.h"
#include "trace/VisualSnapshotText.h"

#include "ui/monitor/ActivityAppIconView.h"
#include "ui/monitor/VisualFrameView.h"
#include "ui/kit/Icons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int radius = 16;

// The thumbnail's frame, clipped to a rounded rectangle with a thin border.
class Thumb : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, int(0.08 * 255)), 0.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
    }
};

}  // namespace

VisualActivityCard::VisualActivityCard(VisualActivityActions actions, OperationVisualSnapshot snapshot, bool live,
                                       const ThinkingInk& ink, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_snapshot(std::move(snapshot)), m_live(live), m_ink(ink)
{
    setObjectName(QStringLiteral("VisualActivityCard"));
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(inset), int(inset), int(inset), int(inset));
    column->setSpacing(11);
    auto* header = new QHBoxLayout;
    header->setSpacing(11);
    m_icon = new ActivityAppIconView(m_snapshot, this);
    m_icon->setFixedSize(28, 28);
    header->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_headline = new QLabel(this);
    QFont font = m_headline->font();
    // Gives 10.125 points, which is 13.5 pixels at 96 dpi; setPixelSize() takes whole numbers
    // only.
    font.setPointSizeF(13.5 * 0.75);
    font.setWeight(QFont::Medium);
    m_headline->setFont(font);
    // Without this QLabel guesses the format, and a headline that looks like markup would be
    // rendered as such.
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setStyleSheet(QStringLiteral("color:%1;").arg(ThinkingInk::rgba(m_ink.text())));
    m_status = new QLabel(this);
    QFont small = m_status->font();
    small.setPixelSize(12);
    m_status->setFont(small);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setStyleSheet(QStringLiteral("color:%1;").arg(ThinkingInk::rgba(m_ink.muted())));
    texts->addWidget(m_headline);
    texts->addWidget(m_status);
    header->addLayout(texts, 1);
    auto* hint = new QLabel(this);
    hint->setPixmap(icons::pixmap(QStringLiteral("arrow.up.left.and.arrow.down.right"), 12, m_ink.muted(),
                                  devicePixelRatioF()));
    hint->hide();
    m_hint = hint;
    header->addWidget(m_hint, 0, Qt::AlignVCenter);
    column->addLayout(header);
    m_thumb = new Thumb(this);
    // The frame needs an input even without a picture, so it gets an empty reference; refresh()
    // hides the thumbnail then.
    VisualFrameView::Input input{m_snapshot.image.value_or(ChatImageReference{}), m_snapshot, m_live};
    m_frame = new VisualFrameView(m_actions, input, false, 18, m_thumb);
    // Lets clicks on the picture through to the card, whose mouseReleaseEvent opens the preview.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_thumb);
    refresh();
}

double VisualActivityCard::maxCardWidth(bool hasPicture)
{
    // With a picture the card is no wider than makes the picture 224 high, the inverse of the
    // height worked out in cardHeight(), and never wider than 412.
    return hasPicture ? std::min(2 * inset + viewportRatio * 224, 412.0) : 412.0;
}

int VisualActivityCard::paintCount() const
{
    // Adds the frame's paints to the card's own; those of the icon, labels and thumbnail border
    // are left out.
    return m_paints + m_frame->paintCount();
}

void VisualActivityCard::setInput(const OperationVisualSnapshot& snapshot, bool live)
{
    if (snapshot == m_snapshot && live == m_live)
        return;
    m_snapshot = snapshot;
    m_live = live;
    refresh();
    // refresh() touches only the children and the geometry, so the card's own surface is scheduled
    // for a repaint here.
    update();
}

void VisualActivityCard::refresh()
{
    const bool picture = m_snapshot.image.has_value();
    setMaximumWidth(int(maxCardWidth(picture)));
    setCursor(picture ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setEnabled(true);
    m_icon->setSnapshot(m_snapshot);
    if (m_headline->text() != m_snapshot.headline)
        m_headline->setText(m_snapshot.headline);
    const QString status = visualsnapshot::status(m_snapshot, m_live);
    if (m_status->text() != status)
        m_status->setText(status);
    // m_hovering is consulted because a picture can arrive or vanish while the pointer rests on
    // the card, with no enter or leave event to follow.
    m_hint->setVisible(m_hovering && picture);
    m_thumb->setVisible(picture);
    if (picture)
        m_frame->setInput({*m_snapshot.image, m_snapshot, m_live});
    // Tells the parent's layout that the size hint has changed, since a picture coming or going
    // alters both width and height.
    updateGeometry();
    layoutThumb();
}

QSize VisualActivityCard::sizeHint() const
{
    const int width = int(maxCardWidth(m_snapshot.image.has_value()));
    return QSize(width, cardHeight(width));
}

int VisualActivityCard::cardHeight(int width) const
{
    // The header is as tall as the 28-pixel icon or the two labels with their gap of 2, whichever
    // is more, plus 2. Labels of 18 and 15 give 35, so the header takes 37.
    const int header = 2 + std::max(28, m_headline->sizeHint().height() + m_status->sizeHint().height() + 2);
    int height = int(2 * inset) + header;
    // 11 is the column's spacing between header and picture and must match the value set in the
    // constructor.
    if (m_snapshot.image)
        height += 11 + int(std::round((width - 2 * inset) / viewportRatio));
    return height;
}

void VisualActivityCard::layoutThumb()
{
    // Changing the height can bring a resize event and so another call of this method. That
    // settles at once, because the height depends only on the width and texts, and setting the
    // same height again resizes nothing.
    setFixedHeight(cardHeight(std::min(this->width() > 0 ? this->width() : int(maxCardWidth(true)),
                                       int(maxCardWidth(m_snapshot.image.has_value())))));
    const int width = std::max(0, this->width() - int(2 * inset));
    const int height = int(std::round(width / viewportRatio));
    m_thumb->setFixedHeight(height);
    m_frame->setGeometry(0, 0, width, height);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), 10, 10);
    // A child widget paints its full rectangle, so the rounded corners have to be cut with a mask.
    // The mask is made for one size and must be rebuilt whenever the width changes.
    m_frame->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void VisualActivityCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutThumb();
}

void VisualActivityCard::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 3 pixels left free at the bottom hold the shadow: the lowest of the three copies is
    // shifted by 3 and ends exactly at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -3);
    // Three faint copies overlap close to the card and thin out downwards, giving a soft shadow
    // without a graphics effect. The surface is painted over them afterwards.
    for (int i = 3; i > 0; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 4));
        painter.drawRoundedRect(r.translated(0, i), radius, radius);
    }
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    painter.fillPath(path, m_ink.look.skin.surface);
    painter.setPen(QPen(QColor(0, 0, 0, int(0.07 * 255)), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void VisualActivityCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    m_hint->setVisible(m_snapshot.image.has_value());
}

void VisualActivityCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    m_hint->setVisible(false);
}

void VisualActivityCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The position is checked so that a press on the card can be called off by releasing outside
    // it.
    if (event->button() == Qt::LeftButton && m_snapshot.image && rect().contains(event->position().toPoint()))
        m_actions.showPreview(m_snapshot);
    QWidget::mouseReleaseEvent(event);
}

// The symbol, icon and colours are fixed at construction; the row has no way to take new input, so
// a change needs a new row. The text is shown as plain text, markup included.
VisualInspectionMilestoneRow::VisualInspectionMilestoneRow(const QString& text, bool desktop, const ThinkingInk& ink,
                                                           QWidget* parent)
    : QWidget(parent), m_symbol(desktop ? QStringLiteral("macwindow") : QStringLiteral("globe"))
{
    setObjectName(QStringLiteral("VisualInspectionMilestone"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(icons::pixmap(m_symbol, 13, ink.muted(), devicePixelRatioF()));
    row->addWidget(icon);
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(ThinkingInk::rgba(ink.muted())));
    row->addWidget(label);
    // Takes up the spare width, so icon and text stay together at the leading edge.
    row->addStretch(1);
}
