/*
 * Detects an attached-text block by its marker directly following the typed text.
 */
#include "trace/TurnMessage.h"

bool TurnMessage::hasAttachedTextBlock() const
{
    return requestText && requestText->startsWith(editableText + QStringLiteral("\n\n附加文本「"));
}
