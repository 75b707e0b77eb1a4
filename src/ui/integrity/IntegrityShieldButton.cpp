/*
 * Paints a run's status as a capsule with a symbol and, if there is room, a label, and opens a
 * popover with the receipt panel on click. setReceipt() refreshes the texts, the geometry and an
 * open panel together, so badge and panel show the same receipt. The text set by describe() is
 * also what sizeHint() measures and paintEvent() draws. The popover deletes itself on closing, and
 * the QPointers to it and its panel then turn null.
 */
#include "ui/integrity/IntegrityShieldButton.h"

#include "ui/integrity/IntegrityReceiptPanel.h"
#include "ui/kit/PopoverFit.h"
#include "ui/integrity/IntegrityTexts.h"
#include "ui/kit/Icons.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int symbolSize = 13;
constexpr int padding = 8;
constexpr int gap = 4;
constexpr int capsuleHeight = 24;

}  // namespace

IntegrityShieldButton::IntegrityShieldButton(ExecutionIntegrityReceipt receipt, Connections& connections, SkinPalette ink,
                                             QWidget* parent)
    : QAbstractButton(parent), m_receipt(std::move(receipt)), m_connections(connections), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("ExecutionIntegrityShield"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(capsuleHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &IntegrityShieldButton::toggle);
    describe();
}

ExecutionIntegrityReceipt::Status IntegrityShieldButton::status() const
{
    return m_receipt.representative().status();
}

void IntegrityShieldButton::setReceipt(const ExecutionIntegrityReceipt& receipt)
{
    if (receipt == m_receipt)
        return;
    m_receipt = receipt;
    describe();
    // A new status may have a longer or shorter label, so the layout has to ask for the size hint
    // again.
    updateGeometry();
    update();
    if (m_panel)
        m_panel->setReceipt(m_receipt);
}

void IntegrityShieldButton::describe()
{
    const QString label = integritytexts::statusLabel(status());
    setText(label);
    setToolTip(QStringLiteral("原力验真护盾 · ") + label);
    setAccessibleName(QStringLiteral("原力验真护盾，") + label);
}

QFont IntegrityShieldButton::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(12);  // 11.5 points, rounded to the pixel grid
    font.setWeight(QFont::Medium);
    return font;
}

QSize IntegrityShieldButton::sizeHint() const
{
    const int label = QFontMetrics(labelFont()).horizontalAdvance(text());
    // For a label 50 pixels wide this gives 8 + 13 + 4 + 50 + 8 = 83.
    return QSize(padding + symbolSize + gap + label + padding, capsuleHeight);
}

QSize IntegrityShieldButton::minimumSizeHint() const
{
    // Room for the symbol alone, 8 + 13 + 8 = 29 pixels. With that 50 pixel label, widths from 29
    // to 82 show just the symbol.
    return QSize(padding + symbolSize + padding, capsuleHeight);
}

bool IntegrityShieldButton::showsLabel() const
{
    return width() >= sizeHint().width();
}

void IntegrityShieldButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = integritytexts::statusColor(status(), palette());
    QPainterPath capsule;
    const QRectF box = QRectF(rect());
    // Half the height as radius, 12 for 24 pixels, makes the ends full half circles.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, SkinPalette::withAlpha(colour, 0.08));

    const bool label = showsLabel();
    // The hint without its padding is symbol, gap and label, so the group is centred as one: at a
    // width of 83 the content is 67 and x becomes 8.
    const int content = label ? sizeHint().width() - 2 * padding : symbolSize;
    int x = (width() - content) / 2;
    const QPixmap mark = icons::pixmap(integritytexts::statusSymbol(status()), symbolSize, colour, devicePixelRatioF(), true);
    painter.drawPixmap(QPoint(x, (capsuleHeight - symbolSize) / 2), mark);
    if (!label)
        return;
    x += symbolSize + gap;
    painter.setFont(labelFont());
    painter.setPen(colour);
    painter.drawText(QRect(x, 0, width() - x, capsuleHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void IntegrityShieldButton::toggle()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("IntegrityReceiptPopover"));
    // Closing deletes the popover, which clears m_popover; the next click then opens a new one.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // The press on the badge that closes the popover does not open it again.
    popover->setAttribute(Qt::WA_NoMouseReplay);
    popover->setStyleSheet(QStringLiteral("#IntegrityReceiptPopover{border:1px solid %1;border-radius:10px;}").arg(m_ink.line.name()));
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // Owned by the popover and gone with it, after which setReceipt() skips the panel.
    m_panel = new IntegrityReceiptPanel(m_receipt, m_connections, m_ink, popover);
    layout->addWidget(m_panel);
    m_popover = popover;
    // Centred under the badge; it grows with a check-up's result and stays on screen.
    auto* fit = new PopoverFit(
        popover, [this] { return QRect(mapToGlobal(QPoint(0, 0)), QSize(width(), capsuleHeight)); },
        [this](int popoverWidth) { return mapToGlobal(QPoint(width() / 2 - popoverWidth / 2, 0)).x(); });
    // Positioned before it is shown, so it does not appear elsewhere first. For a badge 83 wide
    // and a popover 350 wide the callback asks for 41 - 175 = -134, a left edge 134 pixels left of
    // the badge's.
    fit->place();
    popover->show();
}
