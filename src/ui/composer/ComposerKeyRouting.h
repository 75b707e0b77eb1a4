#pragma once

#include "ui/kit/InterfaceSettings.h"

#include <Qt>

// What a key press in the composer's editor does. The Command key of the
// stored "cmdEnter" setting is Ctrl here; Option is Alt and Control is Meta.
// Only those four count: Caps Lock and the keypad flag are ignored. While an
// input method composes, Return and Enter never send nor break the line.
enum class ComposerKeyOutcome { editor, send, newline, swallow };

ComposerKeyOutcome routeComposerKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool composing,
                                    SendShortcut shortcut);
