#pragma once

#include "ui/reply/ReplyAppearance.h"
#include "ui/reply/TextSelection.h"

#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <vector>

class QScrollBar;

// The coloured source of a code card: one unwrapped line layout per line,
// 14 px of padding at the sides and 12 above and below, selectable, and
// scrolled sideways (a thin bar in the bottom padding) when wider than the
// card. Its height is known without laying anything out.
class ReplyCodeArea : public QWidget {
    Q_OBJECT

public:
    explicit ReplyCodeArea(const ReplyAppearance& look, QWidget* parent = nullptr);

    void setSource(const QString& source, const QString& language);
    int contentHeight() const;
    int contentWidth() const { return m_contentWidth; }
    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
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
    void placeBar();
    void scrollTo(int offset);

    ReplyAppearance m_look;
    std::vector<std::unique_ptr<QTextLayout>> m_lines;
    int m_contentWidth = 0;
    int m_offset = 0;
    TextSelection m_selection;
    QScrollBar* m_bar = nullptr;
};
