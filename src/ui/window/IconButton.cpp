/*
 * Builds a flat, icon-only tool button. The colour is rendered into the icon on creation, so a
 * change of skin needs a new button.
 */
#include "ui/window/IconButton.h"

#include "ui/window/Icons.h"

QToolButton* makeIconButton(const QString& symbol, const QString& title, const QColor& colour, QWidget* parent,
                            int iconSize, QSize frame)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icons::icon(symbol, iconSize, colour));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(frame);
    button->setAutoRaise(true);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    // The disabled rule follows the hover rule so that it wins under the pointer. The last rule
    // hides the arrow Qt draws on buttons with a menu.
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;border-radius:7px;}"
                                         "QToolButton:hover{background:rgba(0,0,0,0.05);}"
                                         "QToolButton:disabled{background:transparent;}"
                                         "QToolButton::menu-indicator{image:none;width:0px;}"));
    return button;
}
