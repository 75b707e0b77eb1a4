#include "ui/reply/ResponseText.h"

#include "ui/reply/LinkedReplyText.h"
#include "ui/reply/ReplyCodeCard.h"
#include "ui/reply/ReplyTableView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ResponseText::ResponseText(const ReplyAppearance& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int ResponseText::headingSize(int level)
{
    return level == 1 ? 19 : level == 2 ? 17 : 15;
}

void ResponseText::setText(const QString& text, bool streaming)
{
    if (m_hasText && text == m_stream.text() && streaming == m_streaming)
        return;
    m_hasText = true;
    m_streaming = streaming;
    const qsizetype first = m_stream.update(text);
    const QList<ReplyBlock>& blocks = m_stream.blocks();
    qsizetype keep = qMin(first, m_views.size());
    // Blocks after the resume point that did not change keep their views;
    // a code card at the same place keeps its state and takes the new source.
    for (qsizetype i = keep; i < blocks.size() && i < m_views.size(); ++i) {
        View& view = m_views[i];
        if (view.block == blocks[i]) {
            keep = i + 1;
            continue;
        }
        if (view.block.style.kind == ReplyBlock::Kind::code && blocks[i].style == view.block.style
            && view.block.gap == blocks[i].gap) {
            static_cast<ReplyCodeCard*>(view.widget->layout()->itemAt(0)->widget())->setSource(blocks[i].text);
            view.block = blocks[i];
            keep = i + 1;
            continue;
        }
        break;
    }
    while (m_views.size() > keep) {
        QWidget* w = m_views.takeLast().widget;
        m_layout->removeWidget(w);
        delete w;
    }
    for (qsizetype i = keep; i < blocks.size(); ++i) {
        QWidget* w = build(blocks[i]);
        m_layout->addWidget(w);
        m_views.append(View{blocks[i], w});
    }
    updateGeometry();
}

QWidget* ResponseText::inlineText(const QString& text, int size, bool heading)
{
    auto* label = new LinkedReplyText;
    label->setContent(InlineMarkdown::parse(text), size, heading, m_look);
    return label;
}

QWidget* ResponseText::build(const ReplyBlock& block)
{
    // Each block sits in a holder whose top margin is the block's gap.
    auto* holder = new QWidget(this);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, int(block.gap), 0, 0);
    box->setSpacing(0);
    switch (block.style.kind) {
    case ReplyBlock::Kind::paragraph:
        box->addWidget(inlineText(block.text, 14, false));
        break;
    case ReplyBlock::Kind::heading:
        box->addWidget(inlineText(block.text, headingSize(block.style.level), true));
        break;
    case ReplyBlock::Kind::item: {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(6 + 13 * block.style.depth, 0, 0, 0);
        h->setSpacing(9);
        auto* marker = new QLabel(block.style.marker);
        marker->setMinimumWidth(13);
        marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
        marker->setStyleSheet(QStringLiteral("font-size:14px;color:%1;").arg(m_look.primary().name()));
        h->addWidget(marker, 0, Qt::AlignTop);
        h->addWidget(inlineText(block.text, 14, false), 1);
        box->addWidget(row);
        break;
    }
    case ReplyBlock::Kind::quote: {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(7);
        auto* bar = new QWidget;
        bar->setFixedWidth(2);
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet(QStringLiteral("background:%1;").arg(m_look.skin.line.name()));
        h->addWidget(bar);
        h->addWidget(inlineText(block.text, 14, false), 1);
        box->addWidget(row);
        break;
    }
    case ReplyBlock::Kind::rule: {
        auto* line = new QWidget;
        line->setFixedHeight(1);
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(SkinPalette::withAlpha(m_look.primary(), 0.12).name(QColor::HexArgb)));
        box->addSpacing(6);
        box->addWidget(line);
        box->addSpacing(6);
        break;
    }
    case ReplyBlock::Kind::table:
        box->addWidget(new ReplyTableView(block.style.table, m_look));
        break;
    case ReplyBlock::Kind::code:
        box->insertWidget(0, new ReplyCodeCard(block.style.language, block.text, !m_streaming, m_look));
        break;
    }
    return holder;
}

int ResponseText::heightForWidth(int width) const
{
    return m_layout->totalHeightForWidth(width);
}

QSize ResponseText::sizeHint() const
{
    return m_layout->totalSizeHint();
}
