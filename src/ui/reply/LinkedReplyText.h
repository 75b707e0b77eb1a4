#pragma once

#include "ui/reply/InlineMarkdown.h"
#include "ui/reply/ReplyAppearance.h"

#include <QLabel>

// Selectable, read-only reply text whose links can be clicked; clicks go to
// the appearance's link opener and nowhere else.
class LinkedReplyText : public QLabel {
    Q_OBJECT

public:
    explicit LinkedReplyText(QWidget* parent = nullptr);

    void setContent(const QList<InlineMarkdown::Run>& runs, int fontSize, bool heading, const ReplyAppearance& look);

    // The rich text of the runs: inline code at 13 px monospace on the code
    // background, emphasis italic, strong and heading runs semibold.
    static QString styled(const QList<InlineMarkdown::Run>& runs, int size, bool heading, const QColor& codeBackground,
                          const QColor& text, const QColor& link);
    // The unwrapped width of styled text.
    static int idealWidth(const QString& html, int size);

    // Cached per width: a long reply asks every block again on each relayout.
    int heightForWidth(int width) const override;

private:
    std::function<void(const QUrl&)> m_open;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
