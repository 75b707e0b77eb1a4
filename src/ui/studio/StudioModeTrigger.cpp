/*
 * Draws a capsule button whose content is rebuilt from its inputs and palette and whose size is
 * fixed to that content. setInputs() skips equal values; otherwise rebuild() replaces the child
 * widgets, names and size together. A click runs the action passed to the constructor. Moves,
 * resizes and shows emit the trigger's bounds in window coordinates, so something placed against
 * it can follow.
 */
#include "ui/studio/StudioModeTrigger.h"

#include "ui/studio/StudioRings.h"
#include "ui/studio/StudioStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Compares the palette field by field. A field not listed here would not cause a rebuild when it
// alone changes.
bool sameInk(const SkinPalette& a, const SkinPalette& b)
{
    return a.id == b.id && a.surface == b.surface && a.panel == b.panel && a.sidebar == b.sidebar &&
           a.selected == b.selected && a.line == b.line && a.muted == b.muted && a.text == b.text &&
           a.accent == b.accent && a.bubble == b.bubble && a.plain == b.plain;
}

}  // namespace

StudioModeTrigger::StudioModeTrigger(std::function<void()> action, SkinPalette ink, QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action)), m_ink(std::move(ink)), m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("StudioCollaboration"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_row->setSpacing(4);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // Builds the default inputs, a single mode with text, so the trigger has content and a size
    // before the first setInputs().
    rebuild();
}

QString StudioModeTrigger::shownText(StudioCollaborationMode mode)
{
    return mode == StudioCollaborationMode::dualDraftOnce ? QStringLiteral("双稿本次") : studiomode::label(mode);
}

void StudioModeTrigger::setInputs(const Inputs& inputs, const SkinPalette& ink)
{
    // The composer refreshes often; the same look is not built again.
    if (inputs == m_inputs && sameInk(ink, m_ink))
        return;
    m_inputs = inputs;
    m_ink = ink;
    rebuild();
}

int StudioModeTrigger::horizontalPadding() const
{
    return m_inputs.compact ? 4 : 5;
}

QColor StudioModeTrigger::fill() const
{
    return m_inputs.selected ? m_ink.selected : m_ink.panel;
}

QColor StudioModeTrigger::foreground() const
{
    return m_inputs.mode == StudioCollaborationMode::single ? m_ink.muted : m_ink.text;
}

void StudioModeTrigger::rebuild()
{
    // takeAt() only detaches the item, so the widget and the item must each be deleted.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old children are gone, and parts the new mode lacks must read as null from the
    // accessors.
    m_symbol = nullptr;
    m_rings = nullptr;
    m_text = nullptr;
    const StudioCollaborationMode mode = m_inputs.mode;
    const QColor colour = foreground();
    // Single mode gets a symbol and no rings, dualDraftOnce gets a symbol and rings, and any other
    // mode gets rings alone.
    if (mode == StudioCollaborationMode::single)
        m_symbol = studiostyle::symbol(QStringLiteral("circle.circle"), 14, colour);
    else if (mode == StudioCollaborationMode::dualDraftOnce)
        m_symbol = studiostyle::symbol(QStringLiteral("rectangle.split.2x1"), 14, colour);
    if (m_symbol)
        m_row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    if (mode != StudioCollaborationMode::single) {
        m_rings = new StudioRings(modelvendor::identify(m_inputs.creator), modelvendor::identify(m_inputs.partner), 16, m_ink);
        m_row->addWidget(m_rings, 0, Qt::AlignVCenter);
    }
    if (!m_inputs.compact) {
        m_text = studiostyle::text(shownText(mode), 12, QFont::Medium, colour);
        m_row->addWidget(m_text, 0, Qt::AlignVCenter);
    }
    // Children added to a shown trigger stay hidden until shown, and the
    // layout would not count them in its size.
    for (QWidget* child : {static_cast<QWidget*>(m_symbol), static_cast<QWidget*>(m_rings), static_cast<QWidget*>(m_text)})
        if (child && child->isHidden())
            child->show();
    const int pad = horizontalPadding();
    m_row->setContentsMargins(pad, 0, pad, 0);
    // The full label goes to the accessible name and tooltip in compact form too, where no text is
    // shown.
    const QString label = studiomode::label(mode);
    setAccessibleName(QStringLiteral("选择协作方式，") + label);
    setToolTip(QStringLiteral("选择协作方式 · ") + label);
    // The layout is brought up to date with the new children and margins before the fixed size is
    // taken from it.
    m_row->activate();
    setFixedSize(sizeHint());
    // A change of selected alone alters the fill but not the size, so no resize would repaint it.
    QWidget::update();
}

QSize StudioModeTrigger::sizeHint() const
{
    // The row sets the width, padding included; the height is 27 whatever the content.
    return {m_row->sizeHint().width(), 27};
}

QRect StudioModeTrigger::anchor() const
{
    const QWidget* top = window();
    // A trigger that is its own window sits at the origin. Otherwise the offsets of its parents
    // add up: at (10, 5) in a bar at (0, 600) it gives (10, 605).
    return QRect(top && top != this ? mapTo(top, QPoint(0, 0)) : QPoint(0, 0), size());
}

void StudioModeTrigger::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = QRectF(rect());
    studiostyle::roundedCard(painter, box, box.height() / 2, fill(), m_ink.line, 0.7);
}

void StudioModeTrigger::moveEvent(QMoveEvent* event)
{
    QAbstractButton::moveEvent(event);
    emit anchorChanged(anchor());
}

void StudioModeTrigger::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    emit anchorChanged(anchor());
}

// The surroundings may have been laid out anew while the trigger was hidden, so the bounds are
// sent again on show.
void StudioModeTrigger::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    emit anchorChanged(anchor());
}
