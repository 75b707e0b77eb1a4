/*
 * Implements a custom-painted sidebar button, its accessibility interface and a plain group
 * heading. A click from the mouse, the keyboard or an assistive tool ends in the button's clicked
 * signal, which runs the action given at construction. Selection is fixed when the row is built,
 * so a new selection needs new rows; only the hover flag changes afterwards. Colours other than
 * the two background fills come from the widget's palette.
 */
#include "ui/navigation/ModuleSidebarRow.h"

#include "ui/navigation/ModuleRailArtwork.h"
#include "ui/kit/Icons.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Announces a row by its title, with the selected trait on the row that
// stands for what the window shows.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(ModuleSidebarRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        // The base class would report the accessible name, which is set once in the constructor;
        // reading the button's text keeps the name in step with a later setText.
        if (t == QAccessible::Name)
            return row()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selected = row()->isSelectedRow();
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        // Goes through click(), so the action runs just as for a mouse press, and a disabled row
        // ignores it.
        if (name == pressAction())
            row()->click();
    }

private:
    ModuleSidebarRow* row() const { return static_cast<ModuleSidebarRow*>(widget()); }
};

QAccessibleInterface* rowAccessible(const QString& className, QObject* object)
{
    // Qt offers class names to the factory, and a null result lets it try the next factory. The
    // name check is what makes the static casts here and in row() valid.
    if (className == QLatin1String("ModuleSidebarRow") && object && object->isWidgetType())
        return new RowAccessible(static_cast<ModuleSidebarRow*>(object));
    return nullptr;
}

}  // namespace

ModuleSidebarRow::ModuleSidebarRow(const QString& title, const QString& symbol, bool selected, bool drive,
                                   QColor selectedFill, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_selected(selected), m_drive(drive), m_selectedFill(selectedFill)
{
    // The static makes the first row install the factory and later rows skip it; a second
    // installation would only add a duplicate.
    static const bool accessible = (QAccessible::installFactory(rowAccessible), true);
    Q_UNUSED(accessible);
    setText(title);
    setAccessibleName(title);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback is copied into the connection, and an empty one leaves a row that can be
    // clicked without effect.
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
    // The selection fill takes precedence, so hovering a selected row does not change its look.
    if (m_selected)
        painter.fillPath(background, m_selectedFill);
    else if (m_hovered)
        painter.fillPath(background, QColor::fromRgbF(0.958f, 0.958f, 0.958f));
    const QColor ink = palette().color(QPalette::WindowText);
    const QRectF iconBox(9, (height() - 16) / 2.0, 16, 16);
    if (m_drive) {
        // The Drive mark ships no artwork of its own: the catalog mark's
        // fallback, the plugin symbol in the secondary colour, 15 points wide.
        const QRectF mark(iconBox.left() + 0.5, iconBox.top() + 0.5, 15, 15);
        // 0.63 * 15 is 9.45, rounded to a 9 pixel glyph. The mark spans x 9.5 to 24.5, so the
        // glyph, centred on 17, starts at 12.5.
        const int symbol = int(std::round(0.63 * 15));
        const QRectF glyph(mark.center().x() - symbol / 2.0, mark.center().y() - symbol / 2.0, symbol, symbol);
        // The empty source rectangle makes QPainter take the whole pixmap, whatever its pixel
        // ratio.
        painter.drawPixmap(glyph, icons::pixmap(QStringLiteral("puzzlepiece.extension"), symbol,
                                                palette().color(QPalette::PlaceholderText), devicePixelRatioF()),
                           QRectF());
    } else if (m_symbol == QStringLiteral("arrow.triangle.branch")) {
        railartwork::paintReviewBranch(painter, iconBox, ink);
    } else {
        painter.drawPixmap(iconBox.toRect(), icons::pixmap(m_symbol, 16, ink, devicePixelRatioF()));
    }
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(m_selected ? QFont::Medium : QFont::Normal);
    painter.setFont(font);
    painter.setPen(ink);
    // The title starts after margin, icon and gap, at 34, and leaves 9 on the right: a 160 wide
    // row has 117 for text.
    const QRect textRect(9 + 16 + 9, 0, width() - 9 - 16 - 9 - 9, height());
    // The metrics come from the painter after its font is set, so the cut matches the weight
    // drawn; medium text is wider than normal.
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

ModuleSidebarHeading::ModuleSidebarHeading(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    // The left margin of 9 equals the icon inset of the rows, so headings and icons line up.
    layout->setContentsMargins(9, 12, 0, 3);
    auto* label = new QLabel(title, this);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
}
