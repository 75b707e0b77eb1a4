/*
 * Draws a capsule button that opens a popover for checking one model of a connection. A click
 * resets the model to the initial one, then either closes the open popover or has open() build a
 * new one. open() fills the model picker and calls placeCheckView() to add the check view; picking
 * another model goes through pick(), which replaces that view.
 */
#include "ui/integrity/IntegrityCheckButton.h"

#include "ui/integrity/IntegrityCheckView.h"
#include "ui/integrity/IntegrityTexts.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PopoverFit.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Shared by sizeHint() and paintEvent(), so the measured width matches what is drawn: the text
// starts at 8 + 12 + 4 = 24.
constexpr int symbolSize = 12;
constexpr int padding = 8;
constexpr int gap = 4;
constexpr int capsuleHeight = 24;

}  // namespace

IntegrityCheckButton::IntegrityCheckButton(APIConnection connection, std::optional<ModelChoice> current,
                                           Connections& connections, SkinPalette ink, QWidget* parent)
    : QAbstractButton(parent), m_connection(std::move(connection)), m_current(std::move(current)),
      m_connections(connections), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("IntegrityCheckButton"));
    setText(QStringLiteral("体检"));
    setAccessibleName(QStringLiteral("体检 ") + m_connection.name);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(capsuleHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without an enabled model there is nothing to pick or check, so the button cannot be clicked.
    setEnabled(!m_connection.enabledModels().isEmpty());
    connect(this, &QAbstractButton::clicked, this, &IntegrityCheckButton::clickedOnce);
}

// Measuring and painting must use this same font, or the label could be cut off.
QFont IntegrityCheckButton::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QSize IntegrityCheckButton::sizeHint() const
{
    return QSize(padding + symbolSize + gap + QFontMetrics(labelFont()).horizontalAdvance(text()) + padding, capsuleHeight);
}

void IntegrityCheckButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.75 pen width, so the outline is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(QPen(m_ink.line, 0.75));
    painter.setBrush(m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface);
    painter.drawPath(capsule);
    // Set after the capsule is drawn, so only the symbol and text fade when disabled.
    if (!isEnabled())
        painter.setOpacity(0.45);
    int x = padding;
    painter.drawPixmap(QPoint(x, (capsuleHeight - symbolSize) / 2), icons::pixmap(QStringLiteral("bolt"), symbolSize, m_ink.text,
                                                                            devicePixelRatioF()));
    x += symbolSize + gap;
    painter.setFont(labelFont());
    painter.setPen(m_ink.text);
    painter.drawText(QRect(x, 0, width() - x, capsuleHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void IntegrityCheckButton::clickedOnce()
{
    // Runs on a closing click too; an earlier pick is not carried over to the next opening.
    m_model = integritytexts::initialModel(m_connection, m_current);
    if (m_popover) {
        m_popover->close();
        return;
    }
    open();
}

void IntegrityCheckButton::open()
{
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("IntegrityCheckPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // The press that dismisses the popup is not replayed to the widget below; on this button it
    // would count as a new click and open the popover again.
    popover->setAttribute(Qt::WA_NoMouseReplay);
    popover->setFixedWidth(340);
    const QColor background = m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface;
    // Selecting by object name keeps the background and border off the child widgets. The labels
    // inherit the size given here unless their own style sheet sets another.
    popover->setStyleSheet(QStringLiteral("#IntegrityCheckPopover{background:%1;border:1px solid %2;border-radius:10px;}"
                                          "#IntegrityCheckPopover QLabel{font-size:12.5px;color:%3;}")
                               .arg(background.name(), m_ink.line.name(), m_ink.text.name()));
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* mark = new QLabel(popover);
    mark->setPixmap(icons::pixmap(QStringLiteral("shield"), 15, m_ink.text, devicePixelRatioF()));
    heading->addWidget(mark);
    auto* title = new QLabel(QStringLiteral("原力验真护盾"), popover);
    title->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;"));
    heading->addWidget(title);
    heading->addStretch(1);
    column->addLayout(heading);

    auto* line = new QHBoxLayout;
    auto* name = new QLabel(m_connection.name, popover);
    // A connection name containing markup is shown literally instead of being rendered as rich
    // text.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size:11px;"));
    line->addWidget(name);
    m_picker = new QComboBox(popover);
    m_picker->setObjectName(QStringLiteral("IntegrityModelPicker"));
    m_picker->setStyleSheet(QStringLiteral("font-size:11px;"));
    m_picker->addItems(m_connection.enabledModels());
    // A model missing from the list gives -1, which leaves the picker without a selection.
    m_picker->setCurrentIndex(int(m_connection.enabledModels().indexOf(m_model)));
    // activated fires for the user's choices only, so setting the index in pick() does not call
    // back here.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (m_picker)
            pick(m_picker->itemText(index));
    });
    line->addWidget(m_picker, 1);
    column->addLayout(line);

    // Must be set before placeCheckView(), which adds to this popover's layout.
    m_popover = popover;
    placeCheckView();
    // Trailing edge under the button's; it grows with the result and stays on screen.
    auto* fit = new PopoverFit(
        popover, [this] { return QRect(mapToGlobal(QPoint(0, 0)), QSize(width(), capsuleHeight)); },
        [this](int popoverWidth) { return mapToGlobal(QPoint(width() - popoverWidth, 0)).x(); });
    // Placed before it is shown, so it does not appear elsewhere first. A button at x 400 and 100
    // wide puts the 340 wide popover at 400 + 100 - 340 = 160.
    fit->place();
    popover->show();
}

void IntegrityCheckButton::pick(const QString& model)
{
    // Choosing the current model again keeps the existing check view and whatever it shows.
    if (!m_popover || model == m_model)
        return;
    m_model = model;
    if (m_picker)
        m_picker->setCurrentIndex(int(m_connection.enabledModels().indexOf(model)));
    placeCheckView();
}

void IntegrityCheckButton::placeCheckView()
{
    // Needs an open popover whose layout is the column made in open(); the cast is unchecked.
    auto* column = static_cast<QVBoxLayout*>(m_popover->layout());
    if (m_check) {
        // Deletion waits for the event loop, so the old view is taken out of the layout and hidden
        // at once; otherwise both views would be visible until then.
        column->removeWidget(m_check);
        m_check->hide();
        m_check->deleteLater();
    }
    // The view receives its model at construction, so a change of model means a new view.
    m_check = new IntegrityCheckView(ModelChoice{m_connection, m_model}, m_connections, m_ink, m_popover);
    column->addWidget(m_check);
}
