#pragma once

#include "ui/kit/ElidedLabel.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

class QTimer;

// Small pieces the review views share.
namespace reviewwidgets {

QColor secondary();
QColor red();
QColor green();
QString colourStyle(const QColor& colour);
// The 12-pixel monospaced system font.
QFont monospaced(int pixelSize = 12);
// A font of the widget's family at a pixel size, optionally semibold.
QFont sized(const QFont& base, int pixelSize, bool semibold = false);

// The lines of a code block built as one piece, and the most characters of each line; a longer line is cut with "…".
inline constexpr qsizetype kCodeLines = 400;
inline constexpr qsizetype kCodeLineCharacters = 2000;
// text as a code block shows it: each line cut at kCodeLineCharacters with "…".
QString shownCode(QStringView text);
// text (its last line break dropped) in pieces of kCodeLines lines, the last one shorter.
QList<QStringView> codePieces(QStringView text);

// Text kept verbatim (its lines cut at kCodeLineCharacters), selectable, never wrapped, scrolling sideways when
// wider than the pane. Past kCodeLines lines the later pieces are built as they come into view of an enclosing
// scroll area's LazyFill.
QWidget* codeBlock(const QString& text, QWidget* parent);

// A system symbol at a size in a colour.
QLabel* symbol(const QString& name, int size, const QColor& colour, QWidget* parent);

// The symbol, a title and an optional description, centred in the space offered.
QWidget* unavailable(const QString& symbolName, const QString& title, const QString& description, QWidget* parent);

}  // namespace reviewwidgets

// A spinning indeterminate indicator.
class ReviewSpinner : public QWidget {
public:
    explicit ReviewSpinner(int size, QWidget* parent);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    int m_angle = 0;
    QTimer* m_timer = nullptr;
};
