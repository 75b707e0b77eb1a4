#include "ui/kit/DestructiveConfirmation.h"

#include <QPushButton>

QMessageBox* DestructiveConfirmation::open(QWidget* parent, std::function<void()> confirmed) const
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    if (!informativeText.isEmpty())
        box->setInformativeText(informativeText);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(action, QMessageBox::DestructiveRole);
    if (!actionObjectName.isEmpty())
        confirm->setObjectName(actionObjectName);
    // Return keeps things as they are: the action takes a deliberate click.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [confirm, confirmed = std::move(confirmed)](QAbstractButton* button) {
        if (button == confirm && confirmed)
            confirmed();
    });
    box->open();
    return box;
}
