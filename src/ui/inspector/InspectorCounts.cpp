/*
 * Shows two counts side by side in a small fixed-width font and colours them for a light or dark
 * window. The texts change through setCounts and the colours through recolor, which runs at
 * construction and again on each palette change, so neither disturbs the other.
 */
#include "ui/inspector/InspectorCounts.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

namespace {

QLabel* countText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}

}  // namespace

InspectorCounts::InspectorCounts(qint64 added, qint64 removed, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InspectorCounts"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_added = countText(QString(), this);
    m_removed = countText(QString(), this);
    setCounts(added, removed);
    row->addWidget(m_added, 0, Qt::AlignVCenter);
    row->addWidget(m_removed, 0, Qt::AlignVCenter);
    recolor();
}

void InspectorCounts::setCounts(qint64 added, qint64 removed)
{
    // The sign is written by hand, so counts are expected to be zero or more; 0 shows as "+0".
    m_added->setText(QStringLiteral("+") + QString::number(added));
    // U+2212, the minus sign.
    m_removed->setText(QString(QChar(0x2212)) + QString::number(removed));
}

QColor InspectorCounts::addedColor(bool dark)
{
    return QColor::fromRgb(dark ? 0x76D6A1 : 0x128346);
}

QColor InspectorCounts::removedColor(bool dark)
{
    return QColor::fromRgb(dark ? 0xFFA8AB : 0xBE3A42);
}

void InspectorCounts::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

// Lightness runs from 0 to 255: a white window gives 255 and the light colours, one at 127 the
// dark ones. A label that already has its colour is skipped, which spares a needless palette
// update.
void InspectorCounts::recolor()
{
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    for (auto [label, colour] : {std::pair{m_added, addedColor(dark)}, std::pair{m_removed, removedColor(dark)}}) {
        QPalette p = label->palette();
        if (p.color(QPalette::WindowText) == colour)
            continue;
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
}
