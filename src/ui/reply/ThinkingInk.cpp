/*
 * Builds a file pill's style sheet text, outlined in the light classic look and borderless
 * otherwise.
 */
#include "ui/reply/ThinkingInk.h"

QString ThinkingInk::filePillStyle(double opacity) const
{
    // The opacity argument has no effect in this branch.
    if (lightClassic())
        return QStringLiteral("background:%1;border:0.6px solid %2;border-radius:6px;")
            .arg(look.skin.panel.name(), look.skin.line.name());
    return QStringLiteral("background:%1;border:none;border-radius:6px;").arg(rgba(textAt(opacity)));
}
