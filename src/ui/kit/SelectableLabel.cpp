/*
 * Leaves mouse selection off until enterEvent turns it on; the flag test lets later entries skip
 * the setter.
 */
#include "ui/kit/SelectableLabel.h"

SelectableLabel::SelectableLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setCursor(Qt::IBeamCursor);
}

void SelectableLabel::enterEvent(QEnterEvent* event)
{
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse))
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel::enterEvent(event);
}
