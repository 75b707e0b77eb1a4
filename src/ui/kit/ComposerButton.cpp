/*
 * Paints a flat button by hand: the fill, then symbol, label and trailing symbol from left to
 * right. sizeHint is the reference measure, and shownLabel, minimumSizeHint and paintEvent all
 * start from it, so a change to its widths reaches label cutting and centring too. The setters
 * store a value and ask for a repaint, a new layout or both. Symbols come from the bundled icons
 * where these have them, otherwise from a table of text glyphs.
 */
#include "ui/kit/ComposerButton.h"

#include "base/Text.h"
#include "ui/kit/Icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

ComposerButton::ComposerButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was, for instance in a text field.
    setFocusPolicy(Qt::NoFocus);
    // Measuring and painting use this copy rather than the widget's own font, so a later setFont
    // does not change the label.
    m_font = font();
    m_font.setPixelSize(12);
    setFixedHeight(m_height);
}

QString ComposerButton::glyph(const QString& symbol)
{
    static const QHash<QString, QString> glyphs = {
        {"arrow.up", "↑"},        {"stop.fill", "■"},         {"waveform", "∿"},
        {"mic", "◎"},             {"hand.raised", "○"},       {"shield.lefthalf.filled", "◐"},
        {"checkmark.shield", "●"}, {"chevron.down", "⌄"},       {"bolt", "ϟ"},
        {"bolt.fill", "⚡"},        {"checkmark", "✓"},          {"at", "@"},
        {"doc.text", "▤"},        {"doc.richtext", "▥"},      {"tablecells", "▦"},
        {"xmark", "✕"},           {"arrow.clockwise", "↻"},   {"exclamationmark.circle", "ⓘ"},
        {"chevron.left", "‹"},    {"chevron.right", "›"},     {"ellipsis", "…"},
        {"text.line.first.and.arrowtriangle.forward", "≡"},     {"slider.horizontal.3", "☰"}};
    // An unknown name gives a bullet so that the button is not left blank, while an empty name
    // gives nothing.
    return glyphs.value(symbol, symbol.isEmpty() ? QString() : QStringLiteral("•"));
}

void ComposerButton::setSymbol(const QString& symbol, int size)
{
    m_symbol = symbol;
    m_symbolSize = size;
    updateGeometry();
    update();
}

void ComposerButton::setLabel(const QString& text, int pixelSize, QFont::Weight weight)
{
    setText(text);
    m_font.setPixelSize(pixelSize);
    m_font.setWeight(weight);
    updateGeometry();
    update();
}

// The flag and the policy work together: the flag lowers minimumSizeHint, and the policy lets a
// layout go down to it.
void ComposerButton::setLabelShrinks(bool shrinks)
{
    m_shrinks = shrinks;
    // A layout gives a button of the Minimum policy no less than its whole width.
    setSizePolicy(shrinks ? QSizePolicy::Preferred : QSizePolicy::Minimum, sizePolicy().verticalPolicy());
    updateGeometry();
    update();
}

QString ComposerButton::shownLabel() const
{
    const int whole = sizeHint().width();
    if (text().isEmpty() || m_round || width() >= whole)
        return text();
    const QFontMetrics metrics(m_font);
    // The label alone gives up the missing width: if the whole button needs 100 pixels, 60 of them
    // for the label, and it gets 80, the label has 40 left.
    const int room = metrics.horizontalAdvance(text()) - (whole - width());
    return metrics.elidedText(text(), Qt::ElideRight, std::max(1, room));
}

void ComposerButton::setTrailingSymbol(const QString& symbol, int size)
{
    m_trailing = symbol;
    m_trailingSize = size;
    updateGeometry();
    update();
}

void ComposerButton::setColors(const QColor& foreground, const QColor& fill)
{
    // Setting the same colours again causes no repaint, so an owner may call this on every state
    // change.
    if (foreground == m_foreground && fill == m_fill)
        return;
    m_foreground = foreground;
    m_fill = fill;
    update();
}

void ComposerButton::setHeight(int height)
{
    m_height = height;
    setFixedHeight(height);
}

QSize ComposerButton::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    int width = 0;
    int parts = 0;
    if (!m_symbol.isEmpty()) {
        // The two extra pixels match the target rectangle in drawSymbol.
        width += m_symbolSize + 2;
        ++parts;
    }
    if (!text().isEmpty()) {
        width += metrics.horizontalAdvance(text());
        ++parts;
    }
    if (!m_trailing.isEmpty()) {
        width += m_trailingSize;
        ++parts;
    }
    // Spacing goes only between parts that are present. With the default values, a 13 pixel symbol
    // and a 40 pixel label make 15 + 40 + 4 + 12 = 71.
    width += std::max(0, parts - 1) * m_spacing + 2 * m_padding + m_leading;
    // A round button is as wide as it is high, whatever its content, unless the minimum width is
    // larger.
    if (m_round)
        width = m_height;
    return QSize(std::max(width, m_minWidth), m_height);
}

QSize ComposerButton::minimumSizeHint() const
{
    const QSize whole = sizeHint();
    if (!m_shrinks || m_round || text().isEmpty())
        return whole;
    const QFontMetrics metrics(m_font);
    // The label's full width is swapped for that of its first two graphemes and "…". For a very
    // short label this can come out wider than the label itself, hence the min with the whole
    // width below.
    const int least = whole.width() - metrics.horizontalAdvance(text())
                      + metrics.horizontalAdvance(text::graphemePrefix(text(), 2) + QStringLiteral("…"));
    return {std::min(whole.width(), least), whole.height()};
}

void ComposerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? (isDown() ? 0.76 : 1.0) : 0.45);
    const QRectF box = rect();
    if (m_fill.alpha() > 0) {
        QPainterPath path;
        if (m_round)
            path.addEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        else
            path.addRoundedRect(box, m_radius, m_radius);
        painter.fillPath(path, m_fill);
    }
    const QFontMetrics metrics(m_font);
    const int content = sizeHint().width() - (m_round ? 0 : 2 * m_padding + m_leading);
    // Spare width is shared out on both sides: a 100 pixel button whose hint is 71 has 59 of
    // content and starts at 20. When there is no spare width, the content starts after the padding
    // and inset and loses room on the right.
    int x = m_round ? (width() - m_symbolSize) / 2 : std::max(m_padding + m_leading, (width() - content + m_leading) / 2);
    // Each call draws at x and then moves it on, so the order of the calls below is the order on
    // screen.
    auto drawSymbol = [&](const QString& name, int size) {
        const QRect target(x, (height() - size) / 2, size + 2, size);
        if (icons::exists(name)) {
            painter.drawPixmap(target.topLeft(), icons::pixmap(name, size, m_foreground, devicePixelRatioF()));
        } else {
            // The glyph's size is set on a copy, which leaves m_font as the label's measure. The
            // painter keeps the glyph's font and pen, so the label sets its own again.
            QFont glyphFont = m_font;
            glyphFont.setPixelSize(size);
            painter.setFont(glyphFont);
            painter.setPen(m_foreground);
            painter.drawText(target, Qt::AlignCenter, glyph(name));
        }
        x += size + 2 + m_spacing;
    };
    if (!m_symbol.isEmpty())
        drawSymbol(m_symbol, m_symbolSize);
    // A round button shows its symbol without the label, though text() still returns it.
    if (!text().isEmpty() && !m_round) {
        const QString shown = shownLabel();
        painter.setFont(m_font);
        painter.setPen(m_foreground);
        const int textWidth = metrics.horizontalAdvance(shown);
        painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        x += textWidth + m_spacing;
    }
    if (!m_trailing.isEmpty())
        drawSymbol(m_trailing, m_trailingSize);
}

void ComposerButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The flag changes before the report runs, so a report that asks hovered() gets the new state.
    // leaveEvent keeps the same order.
    m_hovered = true;
    if (m_hover)
        m_hover(true);
    update();
}

void ComposerButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    if (m_hover)
        m_hover(false);
    update();
}
