/*
 * Builds a message box from the struct's fields, ties the callback to the action's button and
 * returns the box while it is still open.
 */
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/PlainText.h"

#include "ui/kit/AlertWidth.h"

#include <QPushButton>

QMessageBox* DestructiveConfirmation::open(QWidget* parent, std::function<void()> confirmed) const
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    if (!informativeText.isEmpty())
        box->setInformativeText(informativeText);
    plaintext::labelsOf(box);
    // This comes after the informative text, because setting that lays the box out anew and would
    // undo the width.
    alertwidth::keepTitleWhole(*box);
    QPushButton* keep = box->addButton(cancel, QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(action, QMessageBox::DestructiveRole);
    if (!actionObjectName.isEmpty())
        confirm->setObjectName(actionObjectName);
    // Return keeps things as they are: the action takes a deliberate click.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // The signal fires for the cancel button too, so the clicked button is compared. An empty
    // callback is allowed and simply skipped.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [confirm, confirmed = std::move(confirmed)](QAbstractButton* button) {
        if (button == confirm && confirmed)
            confirmed();
    });
    // open() returns at once, so the answer arrives through the callback. The returned pointer is
    // good only until the box closes and deletes itself.
    box->open();
    return box;
}
