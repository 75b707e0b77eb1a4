/*
 * Builds a fixed-size, auto-raised tool button around one coloured symbol. Its private subclass
 * changes only the painting, so callers handle it as a plain QToolButton.
 */
#include "ui/kit/IconButton.h"

#include "ui/kit/Icons.h"
#include "ui/kit/PlainText.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

// A flat tool button that never draws a menu arrow.
class IconToolButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // Cleared in this paint's option alone: a menu set on the button still opens, but the
        // style sees none to mark with an arrow.
        option.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

}  // namespace

QToolButton* makeIconButton(const QString& symbol, const QString& title, const QColor& colour, QWidget* parent,
                            int iconSize, QSize frame)
{
    auto* button = new IconToolButton(parent);
    button->setIcon(icons::icon(symbol, iconSize, colour));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(frame);
    button->setAutoRaise(true);
    // Reached by Tab but not focused by a click, so clicking leaves the keyboard focus where it
    // was, such as in a text field.
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(plaintext::toolTip(title));
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
