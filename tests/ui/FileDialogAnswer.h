/*
 * Waits for a visible file dialog, types the path into its name field, clicks the enabled accept
 * button and waits for the dialog to close.
 */
#pragma once

#include "support/EventPump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>

namespace uitest {

// The visible file dialog, answered with path; false when none came or it refused.
inline bool answerFileDialog(const QString& path)
{
    QFileDialog* dialog = nullptr;
    const bool shown = pumpUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible())
                dialog = found;
        return dialog != nullptr;
    });
    if (!shown)
        return false;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !buttons)
        return false;  // not the toolkit's own dialog
    name->setText(path);
    // The click may delete the dialog; the guarded pointer then turns null, which counts as
    // closed.
    QPointer<QFileDialog> open(dialog);
    for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isEnabled())
            button->click();
    // A dialog that refuses the path stays visible, so the wait runs out and gives false.
    return pumpUntil([&] { return !open || !open->isVisible(); }, 5000);
}

}  // namespace uitest
