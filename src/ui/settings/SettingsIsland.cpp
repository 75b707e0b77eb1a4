/*
 * Paints the rounded panels, separator lines and model badges of the settings pages. The three
 * widgets draw themselves from a stored palette and share hairline(), which keeps their lines one
 * device pixel thin on scaled screens.
 */
#include "ui/settings/SettingsIsland.h"

#include "ui/navigation/ModelVendorLogo.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {

// The width of one device pixel in logical units: a ratio of 2 gives 0.5. Ratios below 1 count as
// 1, so the line never gets wider than 1.
qreal hairline(const QWidget* widget)
{
    return 1.0 / std::max(qreal(1), widget->devicePixelRatioF());
}

}  // namespace

SettingsIsland::SettingsIsland(qreal radius, bool tray, SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_radius(radius), m_tray(tray), m_ink(std::move(ink)), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

// A tray is opaque; another island is the plain panel colour in the classic skin and a 72 %
// surface colour in other skins.
QColor SettingsIsland::fill() const
{
    if (m_tray)
        return m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface;
    return m_ink.isClassic() ? m_ink.panel : SkinPalette::withAlpha(m_ink.surface, 0.72);
}

void SettingsIsland::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal line = hairline(this);
    // The pen is centred on the outline, so moving the box in by half a line keeps the whole
    // stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(m_ink.line, line));
    painter.setBrush(fill());
    painter.drawRoundedRect(box, m_radius, m_radius);
}

IslandRule::IslandRule(SkinPalette ink, QWidget* parent) : QWidget(parent), m_ink(std::move(ink))
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void IslandRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), hairline(this)), m_ink.line);
}

VendorBadge::VendorBadge(std::optional<ModelChoice> choice, int size, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_choice(std::move(choice)), m_size(size), m_ink(std::move(ink))
{
    // The extra pixel of height holds the shadow, which is drawn one pixel below the box.
    setFixedSize(size, size + 1);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VendorBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal line = hairline(this);
    const QRectF box(line / 2, line / 2, m_size - line, m_size - line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 20));
    painter.drawRoundedRect(box.translated(0, 1), 9, 9);
    painter.setBrush(m_ink.surface);
    painter.setPen(QPen(m_ink.line, line));
    painter.drawRoundedRect(box, 9, 9);
    if (m_choice) {
        const int logo = 16;
        // Centres the logo: a badge of 30 puts it at (30 - 16) / 2 = 7 from the left and top.
        painter.drawPixmap(QPointF((m_size - logo) / 2.0, (m_size - logo) / 2.0),
                           modelvendorlogo::pixmap(m_choice, logo, m_ink, devicePixelRatioF()));
    } else {
        // Without a model choice the application's own mark is drawn, and nothing if the resource
        // does not load.
        QSvgRenderer mark(QStringLiteral(":/TamselMark.svg"));
        if (mark.isValid())
            mark.render(&painter, QRectF((m_size - 15) / 2.0, (m_size - 15) / 2.0, 15, 15));
    }
}
