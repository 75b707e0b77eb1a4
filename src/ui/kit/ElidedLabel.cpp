/*
 * Shows a text on one line, cut with an ellipsis to the label's present width. The whole text
 * stays in m_full, and refresh cuts it afresh whenever text, width or font changes, so QLabel's
 * own text() holds only the cut form.
 */
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/PlainText.h"
#include "base/Text.h"

#include <QEvent>

#include <algorithm>

ElidedLabel::ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), m_full(std::move(text)), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    // The ignored policy lets a layout set the width without regard to the hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(plaintext::toolTip(m_full));
    refresh();
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    setToolTip(plaintext::toolTip(text));
    refresh();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    // The hint measures the full text. Measured from the shown text, a label once cut would ask
    // for no more than its cut width.
    return {fontMetrics().horizontalAdvance(text::measurable(m_full, m_mode)) + 2, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {24, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The cut depends on glyph widths, so a new font needs a new one.
    if (event->type() == QEvent::FontChange)
        refresh();
}

void ElidedLabel::refresh()
{
    QString line = text::measurable(m_full, m_mode);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Before the first layout the width may be zero, so at least one pixel is passed on.
    setText(fontMetrics().elidedText(line, m_mode, std::max(contentsRect().width(), 1)));
}
