/*
 * Supplies colours chosen by skin, fixed status colours, and helpers that build or restyle labels
 * and paint cards. symbol() and text() create labels without a parent, so the caller's layout or
 * parent has to take them over; setSymbol() and style() do the actual dressing and also work on
 * existing labels.
 */
#include "ui/studio/StudioStyle.h"

#include "ui/kit/Icons.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace studiostyle {

QColor card(const SkinPalette& ink)
{
    return ink.isClassic() ? QColor(Qt::white) : ink.surface;
}

QColor hover(const SkinPalette& ink)
{
    return ink.isClassic() ? QColor(0xEE, 0xEC, 0xE7) : SkinPalette::withAlpha(ink.selected, 0.65);
}

QColor teal() { return QColor(0x30, 0xB0, 0xC7); }
QColor orange() { return QColor(0xFF, 0x95, 0x00); }
QColor red() { return QColor(0xFF, 0x3B, 0x30); }
QColor green() { return QColor(0x34, 0xC7, 0x59); }
QColor passedReview() { return QColor::fromRgbF(0.07f, 0.53f, 0.37f); }
QColor milestoneDone() { return QColor::fromRgbF(0.11f, 0.5f, 0.32f); }
QColor milestoneFailed() { return QColor::fromRgbF(0.71f, 0.2f, 0.25f); }

// Picture, object name and colour property change together, so symbolName() still matches after a
// swap. The ratio is at least 2, and exactly 2 when there is no application object. Any earlier
// object name is lost.
void setSymbol(QLabel* label, const QString& name, int size, const QColor& colour, bool semibold)
{
    const qreal ratio = qApp ? qMax<qreal>(qApp->devicePixelRatio(), 2.0) : 2.0;
    label->setPixmap(icons::pixmap(name, size, colour, ratio, semibold));
    label->setFixedSize(size, size);
    label->setObjectName(QStringLiteral("symbol:") + name);
    label->setProperty("symbolColour", colour);
}

QLabel* symbol(const QString& name, int size, const QColor& colour, bool semibold)
{
    auto* label = new QLabel;
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSymbol(label, name, size, colour, semibold);
    return label;
}

// Skips the 7 characters of the prefix: "symbol:stop.fill" gives "stop.fill". A null label or
// another object name gives an empty string.
QString symbolName(const QLabel* label)
{
    const QString name = label ? label->objectName() : QString();
    return name.startsWith(QStringLiteral("symbol:")) ? name.mid(7) : QString();
}

QLabel* text(const QString& value, double points, int weight, const QColor& colour)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    style(label, points, weight, colour);
    return label;
}

// Points are taken as pixels and rounded, so 11.5 becomes 12. HexArgb keeps the colour's alpha in
// the style sheet.
void style(QLabel* label, double points, int weight, const QColor& colour)
{
    QFont font = label->font();
    font.setPixelSize(qRound(points));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name(QColor::HexArgb)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void roundedCard(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& line,
                 double lineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    if (line.alpha() > 0 && lineWidth > 0) {
        // A pen straddles its path, so the path moves in by half the width: radius 10 and width 1
        // give an inset of 0.5 and a radius of 9.5.
        const double half = lineWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(line, lineWidth));
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), qMax(0.0, radius - half), qMax(0.0, radius - half));
    }
    painter.restore();
}

}  // namespace studiostyle
