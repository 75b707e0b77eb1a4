#include "ui/kit/LazyRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace {

// How long one slice of measuring may run before the window gets its turn.
constexpr qint64 kSliceMs = 8;
// Rows are kept built this far past the visible part, at least.
constexpr int kMarginPx = 200;
// A column of this many rows at most is built whole at once, as any other widgets.
constexpr int kWholeRows = 40;
// While the user scrolls, measuring waits this long after the last step, so
// each step's frame has the main thread to itself.
constexpr qint64 kScrollPauseMs = 150;

}  // namespace

LazyRows::LazyRows(int count, int spacing, Builder build, QWidget* parent)
    : QWidget(parent), m_rows(size_t(std::max(count, 0))), m_spacing(spacing), m_build(std::move(build))
{
    m_measure.setSingleShot(true);
    m_measure.setInterval(0);
    connect(&m_measure, &QTimer::timeout, this, &LazyRows::measureSlice);
    if (count <= kWholeRows)
        for (int i = 0; i < count; ++i)
            m_rows[size_t(i)].widget = m_build(i, this);
}

QWidget* LazyRows::row(int index) const
{
    return index >= 0 && index < count() ? m_rows[size_t(index)].widget : nullptr;
}

QList<QWidget*> LazyRows::builtRows() const
{
    QList<QWidget*> built;
    for (const Row& row : m_rows)
        if (row.widget)
            built.append(row.widget);
    return built;
}

bool LazyRows::measured() const
{
    return std::all_of(m_rows.begin(), m_rows.end(), [w = width()](const Row& row) { return row.width == w; });
}

int LazyRows::heightOf(int index) const
{
    const int height = m_rows[size_t(index)].height;
    return height >= 0 ? height : m_estimate;
}

const std::vector<int>& LazyRows::offsets() const
{
    if (m_offsetsDirty) {
        m_offsets.resize(m_rows.size() + 1);
        int y = 0;
        for (int i = 0; i < count(); ++i) {
            m_offsets[size_t(i)] = y;
            y += heightOf(i) + m_spacing;
        }
        m_offsets[m_rows.size()] = y;
        m_offsetsDirty = false;
    }
    return m_offsets;
}

int LazyRows::total() const
{
    return m_rows.empty() ? 0 : offsets().back() - m_spacing;
}

int LazyRows::heightForWidth(int) const
{
    return total();
}

QSize LazyRows::sizeHint() const
{
    return {m_hintWidth, total()};
}

QSize LazyRows::minimumSizeHint() const
{
    return {m_minimumWidth, 0};
}

int LazyRows::measureRow(int index, QWidget* widget)
{
    widget->ensurePolished();
    const int w = width();
    // As a box layout sizes the row it holds.
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(w) : widget->sizeHint().height();
    height = std::clamp(height, widget->minimumHeight(), widget->maximumHeight());
    m_hintWidth = std::max(m_hintWidth, widget->sizeHint().width());
    m_minimumWidth = std::max(m_minimumWidth, widget->minimumSizeHint().width());
    m_rows[size_t(index)].width = w;
    setHeight(index, height);
    return height;
}

void LazyRows::setHeight(int index, int height)
{
    const int before = heightOf(index);
    if (m_estimate == 0) {
        // The first row measured stands for those not measured yet.
        m_estimate = std::max(height, 1);
        m_offsetsDirty = true;
    }
    m_rows[size_t(index)].height = height;
    if (before != height)
        m_offsetsDirty = true;
}

void LazyRows::holdAnchor()
{
    // Only a scroll into the column holds the rows in sight in place; at its top nothing needs to.
    QWidget* viewport = m_scroll ? m_scroll->viewport() : nullptr;
    const int seen = viewport && viewport->isAncestorOf(this) ? mapFrom(viewport, QPoint()).y() : 0;
    m_visibleTop = seen > 0 ? seen + m_pendingShift : 0;
    m_anchor = -1;
    if (m_visibleTop <= 0 || m_rows.empty())
        return;
    const std::vector<int>& at = offsets();
    m_anchor = std::clamp(int(std::upper_bound(at.begin(), at.end() - 1, m_visibleTop) - at.begin()) - 1, 0, count() - 1);
    m_anchorOffset = at[size_t(m_anchor)];
}

QRect LazyRows::visiblePart() const
{
    if (!isVisible() || width() <= 0)
        return {};
    QRect seen = rect();
    for (const QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        seen &= QRect(mapFrom(ancestor, QPoint(0, 0)), ancestor->size());
        if (ancestor->isWindow())
            break;
    }
    return seen;
}

void LazyRows::watchAncestors()
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (!m_watched.contains(ancestor)) {
            ancestor->installEventFilter(this);
            m_watched.append(ancestor);
        }
        if (!m_scroll && (m_scroll = qobject_cast<QScrollArea*>(ancestor))) {
            connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
                if (m_pendingShift != 0 && !m_placing)
                    applyShift();
            });
            connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
                // A move of the column's own, holding the rows in sight, is no scroll of the user's.
                if (m_shifting)
                    return;
                m_lastScroll.start();
                if (m_measure.isActive())
                    scheduleMeasure();
            });
        }
        if (ancestor->isWindow())
            break;
    }
}

bool LazyRows::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LazyRows::place()
{
    if (m_placing) {
        m_again = true;
        return;
    }
    if (m_rows.empty() || !isVisible() || width() <= 0)
        return;
    m_placing = true;
    const int totalBefore = total();
    holdAnchor();
    int first = 0;
    int last = -1;
    do {
        m_again = false;
        if (m_estimate == 0 && !m_rows[0].widget)
            m_rows[0].widget = m_build(0, this);
        // The rows built already take the width first, those out of sight too.
        for (int i = 0; i < count(); ++i)
            if (QWidget* built = m_rows[size_t(i)].widget; built && m_rows[size_t(i)].width != width())
                measureRow(i, built);
        // Where the rows stand in the column once the scroll area has followed their heights.
        const QRect part = visiblePart().translated(0, m_pendingShift);
        const int margin = std::max(part.height(), kMarginPx);
        const int top = part.top() - margin;
        const int bottom = part.bottom() + margin;
        // Measuring the rows in view moves those after them: go again until they hold still.
        for (bool changed = !part.isEmpty(); changed;) {
            changed = false;
            const std::vector<int>& at = offsets();
            first = int(std::upper_bound(at.begin(), at.end() - 1, top) - at.begin()) - 1;
            first = std::max(first, 0);
            last = int(std::upper_bound(at.begin(), at.end() - 1, bottom) - at.begin()) - 1;
            last = std::clamp(last, first, count() - 1);
            for (int i = first; i <= last; ++i) {
                Row& row = m_rows[size_t(i)];
                if (!row.widget)
                    row.widget = m_build(i, this);
                if (row.width != width()) {
                    measureRow(i, row.widget);
                    changed = true;
                }
            }
        }
        QWidget* focus = QApplication::focusWidget();
        for (int i = 0; i < count(); ++i) {
            Row& row = m_rows[size_t(i)];
            if (!row.widget || (i >= first && i <= last) || count() <= kWholeRows || row.widget == focus
                || row.widget->isAncestorOf(focus))
                continue;
            // Out of the tree at once; deleted once the event that scrolled it away is over.
            row.widget->hide();
            row.widget->setParent(nullptr);
            row.widget->deleteLater();
            row.widget = nullptr;
        }
    } while (m_again);
    m_placing = false;
    settle(totalBefore);
    if (!measured())
        scheduleMeasure();
}

void LazyRows::scheduleMeasure()
{
    const qint64 since = m_lastScroll.isValid() ? m_lastScroll.elapsed() : kScrollPauseMs;
    m_measure.start(int(std::max<qint64>(0, kScrollPauseMs - since)));
}

void LazyRows::measureSlice()
{
    // A column out of sight, or out of its view, waits to be shown again.
    const int w = width();
    if (w <= 0 || m_placing || !isVisible())
        return;
    if (m_lastScroll.isValid() && m_lastScroll.elapsed() < kScrollPauseMs) {
        scheduleMeasure();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const int totalBefore = total();
    holdAnchor();
    while (clock.elapsed() < kSliceMs) {
        while (m_next < count() && m_rows[size_t(m_next)].width == w)
            ++m_next;
        if (m_next >= count())
            break;
        if (QWidget* built = m_rows[size_t(m_next)].widget) {
            measureRow(m_next, built);
        } else {
            QWidget* probe = m_build(m_next, this);
            measureRow(m_next, probe);
            delete probe;
        }
    }
    settle(totalBefore);
    if (!measured())
        scheduleMeasure();
}

void LazyRows::settle(int totalBefore)
{
    // What the rows above the one at the top of the view grew by.
    if (m_anchor >= 0)
        m_pendingShift += offsets()[size_t(m_anchor)] - m_anchorOffset;
    m_anchor = -1;
    // The scroll area's range follows once the layouts above have run; until it
    // can move by the change above the rows in sight, they are drawn that much higher.
    if (total() != totalBefore)
        updateGeometry();
    applyShift();
}

void LazyRows::applyShift()
{
    // Moving the scroll area places the rows again; what that measures is taken here, in turn.
    if (m_shifting)
        return;
    m_shifting = true;
    while (m_pendingShift != 0 && m_scroll) {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        const int want = std::exchange(m_pendingShift, 0);
        const int from = bar->value();
        bar->setValue(from + want);
        const int moved = bar->value() - from;
        m_pendingShift += want - moved;
        if (moved == 0)
            break;
    }
    // Once the column has its height, what the scroll area cannot take is dropped.
    if (height() == total())
        m_pendingShift = 0;
    m_shifting = false;
    const std::vector<int>& at = offsets();
    for (int i = 0; i < count(); ++i) {
        Row& row = m_rows[size_t(i)];
        if (!row.widget)
            continue;
        row.widget->setGeometry(0, at[size_t(i)] - m_pendingShift, width(), heightOf(i));
        if (!row.widget->isVisible() && isVisible())
            row.widget->show();
    }
}

void LazyRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        m_next = 0;
    place();
}

void LazyRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchAncestors();
    place();
}

void LazyRows::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        for (Row& row : m_rows)
            row.width = -1;
        m_next = 0;
        place();
    }
}
