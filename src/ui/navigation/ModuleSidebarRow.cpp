#include "ui/navigation/ModuleSidebarRow.h"

#include "ui/navigation/ModuleRailArtwork.h"
#include "ui/window/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

ModuleSidebarRow::ModuleSidebarRow(const QString& title, const QString& symbol, bool selected, bool drive,
                                   QColor selectedFill, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_selected(selected), m_drive(drive), m_selectedFill(selectedFill)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [action] {
        if (action)
            action();
    });
}

QSize ModuleSidebarRow::sizeHint() const
{
    return QSize(160, 30);
}

void ModuleSidebarRow::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void ModuleSidebarRow::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void ModuleSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8, 8);
    if (m_selected)
        painter.fillPath(background, m_selectedFill);
    else if (m_hovered)
        painter.fillPath(background, QColor::fromRgbF(0.958f, 0.958f, 0.958f));
    const QColor ink = palette().color(QPalette::WindowText);
    const QRectF iconBox(9, (height() - 16) / 2.0, 16, 16);
    if (m_symbol == QStringLiteral("arrow.triangle.branch") && !m_drive)
        railartwork::paintReviewBranch(painter, iconBox, ink);
    else
        painter.drawPixmap(iconBox.toRect(), icons::pixmap(m_drive ? QStringLiteral("folder") : m_symbol, 16, ink,
                                                           devicePixelRatioF()));
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(m_selected ? QFont::Medium : QFont::Normal);
    painter.setFont(font);
    painter.setPen(ink);
    const QRect textRect(9 + 16 + 9, 0, width() - 9 - 16 - 9 - 9, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

ModuleSidebarHeading::ModuleSidebarHeading(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 12, 0, 3);
    auto* label = new QLabel(title, this);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
}
