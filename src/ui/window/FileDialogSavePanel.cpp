#include "ui/window/FileDialogSavePanel.h"

#include "platform/UserFolders.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>

QCoro::Task<std::optional<QString>> FileDialogSavePanel::choose(QString suggestedName)
{
    QPointer<QFileDialog> dialog = new QFileDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(suggestedName);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}
