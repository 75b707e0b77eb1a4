#pragma once

#include "trace/CodeViewerEmphasis.h"
#include "ui/reply/ReplyAppearance.h"

#include <QHash>
#include <QTextLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

// The rows of the operation code viewer painted by one widget: line numbers,
// diff markers and tints, header rows and the coloured code of every row in
// view. A row's text is laid out once, when first painted, and kept until
// the rows from it change. The code of one row at a time can be selected by
// mouse and copied, as a selectable label allows.
class CodeRowsView : public QWidget {
    Q_OBJECT

public:
    struct Layout {
        const QList<DiffRow>* rows = nullptr;
        const QList<int>* tops = nullptr;
        int gutter = 0;
        bool dual = false;
        // Number cells drawn by the owner's buttons on pickable rows.
        bool pickable = false;
        QColor background;
        // Paints its background: scrolling then copies what is drawn and
        // paints only the rows that come into view.
        bool opaque = false;
        ReplyAppearance look;
    };
    // The colours of a row's code, as ranges of its text.
    using Colours = std::function<QList<QTextLayout::FormatRange>(qsizetype row)>;

    CodeRowsView(Layout layout, Colours colours, QWidget* parent = nullptr);

    // The rows from `first` on were replaced or added.
    void rowsChanged(qsizetype first);
    void setSelectedLine(std::optional<qsizetype> line);
    void setHovered(std::optional<qsizetype> row);

    QRect rowRect(qsizetype index) const;
    std::optional<qsizetype> rowAt(int y) const;
    // Where the code of a row starts.
    int codeLeft() const;

    // The selected code: one row, a range of its text.
    std::optional<qsizetype> selectionRow() const { return m_selectionRow; }
    QString selectedText() const;
    void select(qsizetype row, qsizetype start, qsizetype length);
    // Rows laid out so far, for telling what a frame redid.
    qsizetype layoutsMade() const { return m_layoutsMade; }

    static int rowHeight(const DiffRow& row);
    // What a row's code shows: a line past ReplyCodeArea::longestShownLine
    // its start and "…"; selecting past it and copying gives the whole line.
    static QString shownText(const QString& text);

signals:
    // The row under the pointer, when it changes.
    void pointerRowChanged(std::optional<qsizetype> row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Shaped {
        std::shared_ptr<QTextLayout> layout;
        QList<QTextLayout::FormatRange> colours;
        QPointF origin;  // of the line in its row
    };
    const Shaped& shaped(qsizetype index);
    void paintRow(QPainter& painter, qsizetype index);
    std::optional<qsizetype> codeRowAt(int y) const;
    qsizetype positionAt(qsizetype row, int x);
    void setSelection(std::optional<qsizetype> row, qsizetype anchor, qsizetype cursor);
    void copy() const;
    void offerSelection() const;

    Layout m_layout;
    Colours m_colours;
    QFont m_codeFont;
    QFont m_numberFont;
    QFont m_markerFont;
    QHash<qsizetype, Shaped> m_shaped;
    qsizetype m_layoutsMade = 0;
    std::optional<qsizetype> m_selectedLine;
    std::optional<qsizetype> m_hovered;
    std::optional<qsizetype> m_pointerRow;
    std::optional<qsizetype> m_selectionRow;
    QString m_selectionText;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    bool m_dragging = false;
    qint64 m_doubleClickAt = 0;
};
