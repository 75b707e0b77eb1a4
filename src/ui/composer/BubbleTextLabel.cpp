#include "ui/composer/BubbleTextLabel.h"

#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>

BubbleTextLabel::BubbleTextLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
}

void BubbleTextLabel::forget() const
{
    m_heights.fill({});
    m_next = 0;
    m_naturalWidth.reset();
    m_widerThan = -1;
    m_measured = text();
    m_wrapped = wordWrap();
    m_margins = contentsMargins();
    m_leastWidth = minimumWidth();
}

void BubbleTextLabel::forgetIfChanged() const
{
    // Shared data compares at once; a text set anew compares by value.
    const QString now = text();
    if (wordWrap() != m_wrapped || contentsMargins() != m_margins || (!now.isSharedWith(m_measured) && now != m_measured))
        forget();
    // The toolkit measures no narrower than the least width.
    if (minimumWidth() != m_leastWidth) {
        m_heights.fill({});
        m_leastWidth = minimumWidth();
    }
}

int BubbleTextLabel::heightForWidth(int width) const
{
    // The heights kept are the text's own; the toolkit's measure is no lower than the least height.
    forgetIfChanged();
    for (const Measure& measure : m_heights) {
        if (measure.width == width)
            return std::max(measure.height, minimumHeight());
    }
    const int height = QLabel::heightForWidth(width);
    if (height > minimumHeight() || minimumHeight() == 0) {
        m_heights[m_next] = {width, height};
        m_next = (m_next + 1) % qsizetype(m_heights.size());
    }
    return height;
}

bool BubbleTextLabel::startWiderThan(int limit) const
{
    // The advance of a line's start is at most the line's own; the slack covers kerning where it is cut.
    constexpr int slack = 8;
    constexpr qsizetype measured = 2'048;  // characters looked at in all
    const QFontMetricsF metrics(font());
    const QString shown = text();
    qsizetype start = 0, budget = measured;
    while (start < shown.size() && budget > 0) {
        qsizetype end = shown.indexOf(u'\n', start);
        if (end < 0)
            end = shown.size();
        // A tab's advance depends on where it stands: measure up to the first.
        const qsizetype tab = shown.indexOf(u'\t', start);
        const qsizetype stop = std::min({end, tab >= 0 ? tab : end, start + budget});
        if (metrics.horizontalAdvance(shown.sliced(start, stop - start)) > limit + slack)
            return true;
        budget -= stop - start + 1;
        start = end + 1;
    }
    return false;
}

int BubbleTextLabel::naturalWidthUpTo(int limit)
{
    forgetIfChanged();
    if (!m_naturalWidth) {
        if (limit <= m_widerThan)
            return limit;
        if (startWiderThan(limit)) {
            m_widerThan = limit;
            return limit;
        }
        // Laying the whole text out on one line is costly for a long message: once per text.
        // The toolkit's measure is no smaller than the least size, which this width sets.
        const bool wrap = wordWrap();
        const QSize least = minimumSize();
        setMinimumSize(0, 0);
        setWordWrap(false);
        m_naturalWidth = sizeHint().width() + 2;
        setWordWrap(wrap);
        setMinimumSize(least);
    }
    return std::min(*m_naturalWidth, limit);
}

void BubbleTextLabel::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        forget();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}
