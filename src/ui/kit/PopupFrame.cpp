/*
 * Styles the card through its object name, with colours written as #AARRGGBB to keep their alpha;
 * the classic skin gets a white background.
 */
#include "ui/kit/PopupFrame.h"

QFrame* popupFrame(QWidget* parent, const SkinPalette& ink, const QString& name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 0.7px solid %3; border-radius: 12px; }")
                             .arg(name, (ink.isClassic() ? QColor(Qt::white) : ink.surface).name(QColor::HexArgb),
                                  ink.line.name(QColor::HexArgb)));
    return frame;
}
