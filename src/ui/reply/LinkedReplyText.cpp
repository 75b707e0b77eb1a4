/*
 * Turns parsed markdown runs into one HTML string and shows it in a QLabel whose links go to a
 * callback. setContent stores the opener from the appearance, builds the HTML through styled and
 * hands it to the label only when it differs, which also drops the cached height. heightForWidth
 * then measures again only when the width or the content has changed. styled and idealWidth keep
 * no state, so text can be measured without a widget.
 */
#include "ui/reply/LinkedReplyText.h"

#include <QTextDocument>
#include <cmath>

LinkedReplyText::LinkedReplyText(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setOpenExternalLinks(false);
    // Ignored lets a layout go below the label's size hint, so a long reply wraps instead of
    // widening its parent.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        const QUrl url(link);
        if (url.isValid() && m_open)
            m_open(url);
    });
}

void LinkedReplyText::setContent(const QList<InlineMarkdown::Run>& runs, int fontSize, bool heading,
                                 const ReplyAppearance& look)
{
    m_open = look.openUrl;
    const QString html = styled(runs, fontSize, heading, look.codeBackground(), look.primary(), look.link());
    if (html != text()) {
        setText(html);
        // -1 matches no real width, so the next heightForWidth measures the new text.
        m_cachedWidth = -1;
    }
}

int LinkedReplyText::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        m_cachedHeight = QLabel::heightForWidth(width);
        m_cachedWidth = width;
    }
    return m_cachedHeight;
}

static QString cssColor(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QString LinkedReplyText::styled(const QList<InlineMarkdown::Run>& runs, int size, bool heading,
                                const QColor& codeBackground, const QColor& text, const QColor& link)
{
    QString body;
    for (const auto& run : runs) {
        const bool code = run.intent & InlineMarkdown::code;
        const bool bold = heading || (run.intent & InlineMarkdown::strong);
        QString style;
        if (code)
            style += QStringLiteral("font-family:'DejaVu Sans Mono',monospace;font-size:13px;background-color:%1;")
                         .arg(cssColor(codeBackground));
        if (bold)
            style += QStringLiteral("font-weight:600;");
        if (run.intent & InlineMarkdown::emphasized)
            style += QStringLiteral("font-style:italic;");
        if (run.intent & InlineMarkdown::strikethrough)
            style += QStringLiteral("text-decoration:line-through;");
        // Escaping comes first; done after the newline replacement, it would turn the inserted
        // break tags into visible text.
        QString escaped = run.text.toHtmlEscaped();
        escaped.replace(u'\n', QStringLiteral("<br>"));
        QString piece = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, escaped);
        if (run.link) {
            piece = QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:none;\">%3</a>")
                        .arg(run.link->toHtmlEscaped(), cssColor(link), piece);
        }
        body += piece;
    }
    // The last arg call fills colour and body together, so a %1 typed in the reply is not taken
    // for a placeholder.
    return QStringLiteral("<div style=\"white-space:pre-wrap;font-size:%1px;color:%2;line-height:140%;\">%3</div>")
        .arg(size)
        .arg(cssColor(text), body);
}

int LinkedReplyText::idealWidth(const QString& html, int size)
{
    QTextDocument doc;
    QFont font;
    font.setPixelSize(size);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    // Rounded up, since a width of 120 for text that needs 120.2 would force a wrap.
    return int(std::ceil(doc.idealWidth()));
}
