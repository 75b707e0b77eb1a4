#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class QScrollArea;

// A column of rows that are built only where they can be seen (a short one is
// built whole, as a box layout's would be). Each row is
// made by the caller's function when it comes within a screen of the visible
// part and dropped when it leaves, so the column costs what is on screen.
// The heights of the rows not yet seen are measured a slice at a time after
// the first paint, each by building its row once; until then they count as
// the rows measured so far. While the user scrolls, the measuring waits. A
// change of height above what is shown moves the enclosing scroll area by as
// much, so the rows in view stay where they are.
class LazyRows : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<QWidget*(int index, QWidget* parent)>;

    LazyRows(int count, int spacing, Builder build, QWidget* parent = nullptr);

    int count() const { return int(m_rows.size()); }
    // The row at index if it is built now.
    QWidget* row(int index) const;
    QList<QWidget*> builtRows() const;
    // True once every row's height is known at the current width.
    bool measured() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        int height = -1;
        // The width the height was measured at; -1 when never.
        int width = -1;
    };

    int heightOf(int index) const;
    int total() const;
    const std::vector<int>& offsets() const;
    int measureRow(int index, QWidget* widget);
    void setHeight(int index, int height);
    // The part of the column the enclosing views let be seen, in its own coordinates.
    QRect visiblePart() const;
    void watchAncestors();
    void place();
    void measureSlice();
    void scheduleMeasure();
    void holdAnchor();
    void settle(int totalBefore);
    // Moves the scroll area by the change of height above the rows in sight, and sets the rows in place.
    void applyShift();

    std::vector<Row> m_rows;
    int m_spacing;
    Builder m_build;
    int m_estimate = 0;
    int m_hintWidth = 0;
    int m_minimumWidth = 0;
    int m_next = 0;
    bool m_placing = false;
    bool m_again = false;
    bool m_shifting = false;
    int m_pendingShift = 0;
    // The row at the top of the view and where it stood before a measuring.
    int m_anchor = -1;
    int m_anchorOffset = 0;
    int m_visibleTop = 0;
    mutable bool m_offsetsDirty = true;
    mutable std::vector<int> m_offsets;
    QTimer m_measure;
    // Since the user's last scroll of the enclosing view; invalid before any.
    QElapsedTimer m_lastScroll;
    QList<QPointer<QWidget>> m_watched;
    QPointer<QScrollArea> m_scroll;
};
