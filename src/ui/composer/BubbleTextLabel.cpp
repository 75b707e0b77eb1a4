#include "ui/composer/BubbleTextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

BubbleTextLabel::BubbleTextLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
}

BubbleTextLabel::~BubbleTextLabel() = default;

void BubbleTextLabel::forget() const
{
    for (Layout& layout : m_layouts)
        layout = {};
    m_next = 0;
    m_naturalWidth.reset();
    m_line.reset();
    m_widerThan = -1;
    m_measured = text();
    m_wrapped = wordWrap();
    m_alignment = alignment();
}

void BubbleTextLabel::forgetIfChanged() const
{
    // Shared data compares at once; a text set anew compares by value.
    const QString now = text();
    if (wordWrap() != m_wrapped || alignment() != m_alignment ||
        (!now.isSharedWith(m_measured) && now != m_measured))
        forget();
}

bool BubbleTextLabel::ownLayout() const
{
    return textFormat() == Qt::PlainText;
}

QSize BubbleTextLabel::extra() const
{
    // As the toolkit pads the text when it measures it: the contents margins (the style's padding), the
    // margin on each side and, beside a frame without an indent, the width of an "x".
    const QMargins margins = contentsMargins();
    QSize around(2 * margin() + margins.left() + margins.right(), 2 * margin() + margins.top() + margins.bottom());
    int indented = indent();
    if (indented < 0 && frameWidth() != 0)
        indented = fontMetrics().horizontalAdvance(u'x') - margin() * 2;
    if (indented > 0) {
        if (alignment() & (Qt::AlignLeft | Qt::AlignRight))
            around.rwidth() += indented;
        if (alignment() & (Qt::AlignTop | Qt::AlignBottom))
            around.rheight() += indented;
    }
    return around;
}

QRect BubbleTextLabel::documentRect() const
{
    // Where the toolkit draws the text: half an "x" in from a frame's side when there is no indent.
    QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int indented = indent();
    if (indented < 0 && frameWidth() != 0)
        indented = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (indented > 0) {
        const Qt::Alignment align = alignment();
        if (align & Qt::AlignLeft)
            box.setLeft(box.left() + indented);
        if (align & Qt::AlignRight)
            box.setRight(box.right() - indented);
        if (align & Qt::AlignTop)
            box.setTop(box.top() + indented);
        if (align & Qt::AlignBottom)
            box.setBottom(box.bottom() - indented);
    }
    return box;
}

std::unique_ptr<QTextDocument> BubbleTextLabel::documentAt(int textWidth, bool wrapped) const
{
    // Set up as the toolkit's label sets up its own: the widget's font, its alignment, no frame margin.
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font());
    QTextOption option = document->defaultTextOption();
    option.setAlignment(Qt::Alignment(int(alignment()) | (wrapped ? int(Qt::TextWordWrap) : 0)));
    option.setWrapMode(wrapped ? QTextOption::WordWrap : QTextOption::ManualWrap);
    document->setDefaultTextOption(option);
    // The root frame's margin, which setting the text resets to this; the width before the text: it is
    // laid out once.
    document->setDocumentMargin(0);
    document->setTextWidth(textWidth);
    document->setPlainText(text());
    return document;
}

QTextDocument* BubbleTextLabel::laidOutAt(int textWidth) const
{
    Layout* slot = nullptr;
    for (Layout& layout : m_layouts) {
        if (layout.textWidth == textWidth && layout.height >= 0) {
            if (layout.document)
                return layout.document.get();
            slot = &layout;  // measured before, its document let go
        }
    }
    if (!slot) {
        slot = &m_layouts[m_next];
        m_next = (m_next + 1) % qsizetype(m_layouts.size());
    }
    Layout& layout = *slot;
    layout.textWidth = textWidth;
    layout.document = documentAt(textWidth, m_wrapped);
    layout.height = qCeil(layout.document->size().height());  // the whole text, now rather than from a timer
    layout.unwrapped = true;
    for (QTextBlock block = layout.document->begin(); block.isValid() && layout.unwrapped; block = block.next())
        layout.unwrapped = block.layout() && block.layout()->lineCount() <= 1;
    return layout.document.get();
}

QTextDocument* BubbleTextLabel::unbrokenAt(int textWidth) const
{
    // Two pixels beyond the widest line, as the least width leaves.
    if (!m_line || !m_lineLeftToRight || !m_wrapped || (alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft ||
        textWidth < qCeil(m_line->idealWidth()) + 2)
        return nullptr;
    return m_line.get();
}

int BubbleTextLabel::textHeightAt(int textWidth) const
{
    if (QTextDocument* line = unbrokenAt(textWidth))
        return qCeil(line->size().height());
    // Lines that broke nowhere at a narrower width are the same lines at this one.
    for (const Layout& layout : m_layouts) {
        if (layout.height >= 0 && (layout.textWidth == textWidth ||
                                   (layout.unwrapped && layout.textWidth >= 0 && layout.textWidth < textWidth)))
            return layout.height;
    }
    laidOutAt(textWidth);
    for (const Layout& layout : m_layouts) {
        if (layout.textWidth == textWidth && layout.height >= 0)
            return layout.height;
    }
    return 0;
}

int BubbleTextLabel::heightForWidth(int width) const
{
    if (!ownLayout())
        return QLabel::heightForWidth(width);
    forgetIfChanged();
    // The toolkit measures no narrower than the least width, and no lower than the least height.
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const QSize around = extra();
    const int textWidth = m_wrapped ? std::max(width - around.width(), 0) : -1;
    return std::max(textHeightAt(textWidth) + around.height(), minimumHeight());
}

QSize BubbleTextLabel::sizeHint() const
{
    // Once its least width is set the bubble is shown at it (it is never given more than that width).
    if (!ownLayout() || !wordWrap() || minimumWidth() <= 0)
        return QLabel::sizeHint();
    return {minimumWidth(), heightForWidth(minimumWidth())};
}

QSize BubbleTextLabel::minimumSizeHint() const
{
    if (!ownLayout() || !wordWrap() || minimumWidth() <= 0)
        return QLabel::minimumSizeHint();
    return {minimumWidth(), heightForWidth(minimumWidth())};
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
    if (contentsMargins() != m_margins) {
        m_naturalWidth.reset();
        m_widerThan = -1;
        m_margins = contentsMargins();
    }
    if (!m_naturalWidth) {
        if (limit <= m_widerThan)
            return limit;
        if (startWiderThan(limit)) {
            m_widerThan = limit;
            return limit;
        }
        // Laying the whole text out on one line is costly for a long message: once per text.
        if (ownLayout()) {
            m_line = documentAt(-1, false);
            m_naturalWidth = qCeil(m_line->size().width()) + extra().width() + 2;
            m_lineLeftToRight = true;
            for (QTextBlock block = m_line->begin(); block.isValid() && m_lineLeftToRight; block = block.next())
                m_lineLeftToRight = block.textDirection() == Qt::LeftToRight;
        } else {
            const bool wrap = wordWrap();
            const QSize least = minimumSize();
            setMinimumSize(0, 0);
            setWordWrap(false);
            m_naturalWidth = QLabel::sizeHint().width() + 2;
            setWordWrap(wrap);
            setMinimumSize(least);
        }
    }
    return std::min(*m_naturalWidth, limit);
}

bool BubbleTextLabel::event(QEvent* event)
{
    // The selection is drawn in the active colours while the label's text control has the focus.
    if (event->type() == QEvent::FocusIn)
        m_focused = true;
    else if (event->type() == QEvent::FocusOut)
        m_focused = false;
    return QLabel::event(event);
}

void BubbleTextLabel::paintEvent(QPaintEvent* event)
{
    if (!ownLayout()) {
        QLabel::paintEvent(event);
        return;
    }
    // Drawn as the toolkit's label draws its text control, from the layout kept at the shown width.
    forgetIfChanged();
    QPainter painter(this);
    drawFrame(&painter);
    const QRect box = documentRect();
    QStyleOption option;
    option.initFrom(this);
    const bool fullWidth = style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this);
    // A selection's line ends are drawn by the wrapping: a selected text is drawn from the wrapped layout.
    const bool selected = hasSelectedText();
    QTextDocument* document = fullWidth || selected ? nullptr : unbrokenAt(box.width());
    if (!document)
        document = laidOutAt(m_wrapped ? box.width() : -1);
    const qreal height = document->documentLayout()->documentSize().height();
    qreal top = 0;
    if (alignment() & Qt::AlignVCenter)
        top = std::max((box.height() - height) / 2, qreal(0));
    else if (alignment() & Qt::AlignBottom)
        top = std::max(box.height() - height, qreal(0));
    const QRect shown = QRectF(box.x(), top + box.y(), box.width(), box.height()).toAlignedRect();

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    if (selected) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(document);
        selection.cursor.setPosition(selectionStart());
        selection.cursor.setPosition(selectionStart() + int(selectedText().size()), QTextCursor::KeepAnchor);
        const QPalette::ColorGroup group = m_focused ? QPalette::Active : QPalette::Inactive;
        selection.format.setBackground(context.palette.brush(group, QPalette::Highlight));
        selection.format.setForeground(context.palette.brush(group, QPalette::HighlightedText));
        if (fullWidth)
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        context.selections.append(selection);
    }
    painter.translate(shown.topLeft());
    painter.setClipRect(shown.translated(-shown.x(), -shown.y()));
    document->documentLayout()->draw(&painter, context);
    // Only the drawn layout is held; the others keep their heights.
    for (Layout& layout : m_layouts) {
        if (layout.document.get() != document)
            layout.document.reset();
    }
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
