/*
 * Asks where to save through a file dialog that starts in the home folder with the suggested name,
 * and returns the awaited answer.
 */
#include "ui/window/FileDialogSavePanel.h"

#include "platform/UserFolders.h"
#include "ui/kit/FileChooser.h"

#include <QDir>
#include <QFileDialog>

QCoro::Task<std::optional<QString>> FileDialogSavePanel::choose(QString suggestedName)
{
    auto* dialog = new QFileDialog(m_window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile also accepts a name that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(suggestedName);
    co_return co_await filechooser::chooseOne(dialog);
}
