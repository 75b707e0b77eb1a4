/*
 * Builds one button per choice and steers pointer and keys to a single shared highlight. Rows
 * report enter and leave to hoverIndex(), arrow keys go through step(), and both end in restyle(),
 * which hands the new state back to the rows to repaint. A click or Return leaves through the
 * select callback with the row's index. The tick is settled at construction, and the menu neither
 * moves it nor closes itself.
 */
#include "ui/composer/ChoiceMenu.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Draws itself entirely from copies of the look and palette taken at construction, so a later
// change of skin needs a new menu. It doesn't decide its own highlight: it reports the pointer and
// waits for setHighlighted().
class ChoiceRow : public QAbstractButton {
public:
    ChoiceRow(const ChoiceMenu::Choice& choice, bool current, const ChoiceMenu::Look& look, const SkinPalette& ink,
              QWidget* parent)
        : QAbstractButton(parent), m_detail(choice.detail), m_current(current), m_look(look), m_ink(ink)
    {
        setObjectName(choice.objectName);
        setText(choice.title);
        setAccessibleName(choice.title);
        if (!choice.accessibleDescription.isEmpty())
            setAccessibleDescription(choice.accessibleDescription);
        setFixedHeight(look.rowHeight);
        setEnabled(choice.enabled);
        setCursor(Qt::PointingHandCursor);
    }
    void setHighlighted(bool on)
    {
        m_highlighted = on;
        update();
    }
    std::function<void(bool)> hoverReport;

protected:
    void enterEvent(QEnterEvent*) override { if (hoverReport) hoverReport(true); }
    void leaveEvent(QEvent*) override { if (hoverReport) hoverReport(false); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 7, 7);
            painter.fillPath(path, m_ink.selected);
        }
        const bool accent = m_current && m_look.accentCurrent;
        const QColor highlight = palette().color(QPalette::Highlight);
        QFont title = font();
        title.setPixelSize(13);
        title.setWeight(accent ? QFont::DemiBold : QFont::Medium);
        painter.setFont(title);
        painter.setPen(accent ? highlight : m_ink.text);
        // The text ends short of the tick. In a row 226 wide it runs from 9 to 195, and the tick's
        // box from 198 to 217, which leaves 9 on the right as on the left.
        painter.drawText(QRect(9, m_look.titleTop, width() - 40, 18), Qt::AlignLeft | Qt::AlignVCenter, text());
        QFont detail = font();
        detail.setPixelSize(11);
        painter.setFont(detail);
        painter.setPen(m_ink.muted);
        painter.drawText(QRect(9, m_look.detailTop, width() - 40, 15), Qt::AlignLeft | Qt::AlignVCenter, m_detail);
        if (!m_current)
            return;
        // An accented tick is drawn in the detail font still set on the painter; the plain one
        // sets its own.
        if (accent) {
            painter.setPen(highlight);
        } else {
            QFont tick = font();
            tick.setPixelSize(12);
            tick.setWeight(QFont::DemiBold);
            painter.setFont(tick);
            painter.setPen(m_ink.text);
        }
        painter.drawText(QRect(width() - 28, 0, 19, height()), Qt::AlignCenter, QStringLiteral("✓"));
    }

private:
    QString m_detail;
    bool m_current;
    ChoiceMenu::Look m_look;
    SkinPalette m_ink;
    bool m_highlighted = false;
};

}  // namespace

ChoiceMenu::ChoiceMenu(const QString& heading, const QList<Choice>& choices, std::optional<int> current, Look look,
                       Actions actions, SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_current(current), m_look(std::move(look)), m_actions(std::move(actions)),
      m_ink(std::move(ink))
{
    setFocusPolicy(Qt::StrongFocus);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(6, 6, 6, 6);
    m_column->setSpacing(m_look.spacing);
    auto* label = new QLabel(heading, this);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setFixedHeight(m_look.headingHeight);
    label->setContentsMargins(9, 0, 9, 0);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(m_ink.muted.name(QColor::HexArgb)));
    m_column->addWidget(label);
    for (int index = 0; index < choices.size(); ++index) {
        // An unset current, or one outside the list such as -1, equals no index, so no row is
        // ticked.
        auto* row = new ChoiceRow(choices[index], current == index, m_look, m_ink, this);
        row->hoverReport = [this, index](bool entered) { hoverIndex(index, entered); };
        connect(row, &QAbstractButton::clicked, this, [this, index] {
            if (m_actions.select)
                m_actions.select(index);
        });
        // Appended in the order of the choices: a position in m_rows is the index that select
        // reports.
        m_rows.append(row);
        m_column->addWidget(row);
    }
}

void ChoiceMenu::step(int step)
{
    QList<int> enabled;
    for (int index = 0; index < m_rows.size(); ++index)
        if (m_rows[index]->isEnabled())
            enabled.append(index);
    if (enabled.isEmpty())
        return;
    // The highlight goes before the current row, so repeated steps carry on from where the last
    // one stopped.
    const std::optional<int> from = m_highlighted ? m_highlighted : m_current;
    const qsizetype found = from ? enabled.indexOf(*from) : -1;
    const qsizetype index = found < 0 ? 0 : found;
    const qsizetype count = enabled.size();
    // The remainder keeps the sign of a negative number, hence the added count. With rows 0, 2 and
    // 3 enabled and 0 highlighted, a step of -1 gives -1 % 3 = -1, then (-1 + 3) % 3 = 2, which is
    // row 3.
    m_highlighted = enabled[((index + step) % count + count) % count];
    restyle();
}

void ChoiceMenu::hoverIndex(int index, bool entered)
{
    // A leave clears the highlight only while it is still that row's own, so a leave arriving
    // after another row was entered does not wipe the new one.
    if (entered && index >= 0 && index < m_rows.size() && m_rows[index]->isEnabled())
        m_highlighted = index;
    else if (m_highlighted == index)
        m_highlighted.reset();
    restyle();
}

void ChoiceMenu::restyle()
{
    // The cast holds because the constructor appends nothing but ChoiceRow. Every row is told,
    // which also clears the one highlighted before.
    for (int index = 0; index < m_rows.size(); ++index)
        static_cast<ChoiceRow*>(m_rows[index])->setHighlighted(m_highlighted == index);
}

void ChoiceMenu::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        if (m_actions.close)
            m_actions.close();
    } else if (m_look.arrowKeys && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        step(key == Qt::Key_Up ? -1 : +1);
    } else if (m_look.arrowKeys && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Only a highlighted row can be picked: the ticked row alone does not count, and Return
        // then closes.
        if (m_highlighted && m_actions.select)
            m_actions.select(*m_highlighted);
        else if (m_actions.close)
            m_actions.close();
    } else {
        // Keys not handled here, including the arrows and Return when arrowKeys is off, keep the
        // default handling and are not accepted below.
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ChoiceMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half the 0.7 pen, so the outline is not cut at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 14, 14);
    painter.fillPath(path, m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface);
    painter.setPen(QPen(m_look.border.value_or(m_ink.line), 0.7));
    painter.drawPath(path);
}

void ChoiceMenu::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Without the focus the menu would get no key presses, and Escape would not reach it.
    setFocus(Qt::PopupFocusReason);
}
