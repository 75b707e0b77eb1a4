/*
 * Maps one key press to an outcome from its arguments alone, keeping no state. The order of the
 * checks matters: other keys go back to the editor, then a running composition swallows Return,
 * and only after that does the stored send key decide.
 */
#include "ui/composer/ComposerKeyRouting.h"

ComposerKeyOutcome routeComposerKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool composing,
                                    SendShortcut shortcut)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return ComposerKeyOutcome::editor;
    // The input method confirms its composition with Return; the text gets no line break.
    if (composing)
        return ComposerKeyOutcome::swallow;
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Holding Return down repeats the key; the repeats are swallowed so that one long press sends
    // once.
    const auto sendOnce = autoRepeat ? ComposerKeyOutcome::swallow : ComposerKeyOutcome::send;
    if (shortcut == SendShortcut::returnKey) {
        if (held == Qt::NoModifier)
            return sendOnce;
        if (held == Qt::ShiftModifier)
            return ComposerKeyOutcome::newline;
        return ComposerKeyOutcome::editor;
    }
    if (held == Qt::NoModifier || held == Qt::ShiftModifier)
        return ComposerKeyOutcome::newline;
    if (held == Qt::ControlModifier)
        return sendOnce;
    return ComposerKeyOutcome::editor;
}
