#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QString>

// Text from a model, a user or a file shown as the title of a button or a
// menu entry: every "&" doubled, so it reads as written instead of marking
// the next letter as a shortcut key.
namespace buttontext {

inline QString literal(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// The widest a menu entry from data is drawn, in pixels: a longer one is cut
// with an ellipsis (at its end, or in its middle for a path or a model name,
// whose end tells it apart) rather than stretching the menu across the screen.
inline constexpr int menuEntryWidth = 480;

inline QString menuEntry(const QString& text, Qt::TextElideMode mode = Qt::ElideRight)
{
    return literal(QFontMetrics(QApplication::font("QMenu")).elidedText(text, mode, menuEntryWidth));
}

}  // namespace buttontext
