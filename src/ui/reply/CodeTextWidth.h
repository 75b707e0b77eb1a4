#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <optional>

// The width QFontMetrics::horizontalAdvance gives a line of code, without
// shaping it when it can be counted: printable ASCII in a font where every
// such character, alone and next to any other, has one advance. What a
// font allows is found once per font. Main thread only.
class CodeTextWidth {
public:
    explicit CodeTextWidth(const QFont& font);

    int of(const QString& text) const;
    // The unrounded width of a line the font counts, as a layout of it
    // without wrapping gives; none when the line must be shaped.
    std::optional<qreal> counted(const QString& text) const;
    // Whether lines of printable ASCII are counted rather than shaped.
    bool counts() const { return m_advance > 0; }

private:
    QFontMetrics m_metrics;
    qint64 m_advance = 0;  // in 64ths of a pixel; 0: every line is shaped
};
