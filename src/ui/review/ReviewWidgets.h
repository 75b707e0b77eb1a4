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

// The most lines a code block shows, and the most characters of each; what is cut is marked with "…".
inline constexpr qsizetype kCodeLines = 400;
inline constexpr qsizetype kCodeLineCharacters = 2000;
// text as a code block shows it: each line cut at kCodeLineCharacters with "…", and past kCodeLines
// a last line "… 另有 N 行未显示" in their stead.
QString shownCode(const QString& text);

// Text kept verbatim (within shownCode's bounds), selectable, never wrapped, scrolling sideways when wider
// than the pane.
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
