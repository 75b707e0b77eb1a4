#pragma once

#include "../UiTestSupport.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QString>

// What the long-word rows make and read: a word of a given length, the
// tooltip the toolkit shows, a text without the break chances given to it.
namespace longwords {

inline QString word(const QString& piece, int length)
{
    return piece.repeated(length / piece.size() + 1).left(length);
}

inline QString withoutBreaks(QString text)
{
    return text.remove(QChar(0x200B));
}

// The tooltip the toolkit shows for widget, or nullptr.
inline QLabel* toolTipOf(QWidget* widget)
{
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &help);
    uitest::settle();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
            return qobject_cast<QLabel*>(top);
    return nullptr;
}

}  // namespace longwords
