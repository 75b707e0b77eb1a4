#pragma once

#include "ui/reply/ReplyAppearance.h"
#include "ui/reply/TextSelection.h"

#include "ui/reply/CodeSyntaxHighlighter.h"

#include <QCache>
#include <QTextLayout>
#include <QWidget>
#include <memory>

class QScrollBar;

// The coloured source of a code card: unwrapped lines, 14 px of padding at
// the sides and 12 above and below, selectable, and scrolled sideways (a thin
// bar in the bottom padding) when wider than the card. Its height is known
// without laying anything out; a line is laid out when it is drawn or
// pointed at, and only the lines laid out last are kept (keptLayouts), so a
// long block holds what is on screen, not all its lines. A line longer than
// longestShownLine shows its start and "…"; selecting past it and copying
// give the whole line.
class ReplyCodeArea : public QWidget {
    Q_OBJECT

public:
    explicit ReplyCodeArea(const ReplyAppearance& look, QWidget* parent = nullptr);

    void setSource(const QString& source, const QString& language);
    int contentHeight() const;
    int contentWidth() const { return m_contentWidth; }
    qsizetype lineCount() const;
    // The line layouts held now.
    qsizetype laidLines() const { return m_laid.size(); }
    static constexpr qsizetype keptLayouts = 512;
    static constexpr qsizetype longestShownLine = 4096;
    // The characters of a line that are laid out and drawn.
    static qsizetype shownLength(const QString& line);
    QString selectedText() const;
    int scrollOffset() const { return m_offset; }
    // Made once the code is wider than the area.
    QScrollBar* scrollBar() const { return m_bar; }
    // 13 px monospaced lines, 3 px apart.
    static int lineAdvance();
    // The height that lines of code take.
    static int heightForLines(qsizetype lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return contentHeight(); }
    QSize sizeHint() const override { return QSize(m_contentWidth, contentHeight()); }
    QSize minimumSizeHint() const override { return QSize(0, contentHeight()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TextSelection::Position positionAt(const QPoint& point) const;
    const QString& lineText(qsizetype line) const;
    // The line laid out, made now when it is not held.
    QTextLayout& laid(qsizetype line) const;
    std::unique_ptr<QTextLayout> laidOut(qsizetype line) const;
    void placeBar();
    void scrollTo(int offset);

    ReplyAppearance m_look;
    std::shared_ptr<const CodeSyntaxHighlighter::Document> m_document;
    mutable QCache<qsizetype, QTextLayout> m_laid{keptLayouts};
    int m_contentWidth = 0;
    int m_offset = 0;
    TextSelection m_selection;
    QScrollBar* m_bar = nullptr;
};
