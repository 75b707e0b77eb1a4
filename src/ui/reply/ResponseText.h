#pragma once

#include "ui/reply/ReplyAppearance.h"
#include "ui/reply/ReplyBlock.h"

#include <QWidget>

class QVBoxLayout;

// Reply text as a column of blocks: paragraphs, headings, items, quotes,
// rules, tables and code cards. While the text streams only the blocks from
// the growing tail on are rebuilt; earlier block views stay as they are.
class ResponseText : public QWidget {
    Q_OBJECT

public:
    explicit ResponseText(const ReplyAppearance& look, QWidget* parent = nullptr);

    // Equal text and streaming flag do nothing.
    void setText(const QString& text, bool streaming);
    const QString& text() const { return m_stream.text(); }
    bool streaming() const { return m_streaming; }
    const QList<ReplyBlock>& blocks() const { return m_stream.blocks(); }
    QWidget* blockWidget(qsizetype index) const { return m_views.value(index).widget; }
    // Heading sizes: 19, 17, then 15.
    static int headingSize(int level);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    struct View {
        ReplyBlock block;
        QWidget* widget = nullptr;
    };
    QWidget* build(const ReplyBlock& block);
    QWidget* inlineText(const QString& text, int size, bool heading);

    ReplyAppearance m_look;
    ReplyBlockStream m_stream;
    bool m_streaming = false;
    bool m_hasText = false;
    QList<View> m_views;
    QVBoxLayout* m_layout;
};
