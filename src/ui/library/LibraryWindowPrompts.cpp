/*
 * Asks the user for a name or for files and hands each answer back through a coroutine. The name
 * dialog is built and awaited here, while both file questions set up a QFileDialog and leave the
 * waiting to filechooser. Without an answer the result is an empty optional, or an empty list for
 * imports.
 */
#include "ui/library/LibraryWindowPrompts.h"

#include "ui/kit/FileChooser.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<std::optional<QString>> LibraryWindowPrompts::requestName(QString prompt, QString initial, QString action)
{
    // The window owns the dialog and may be destroyed during the wait, so the pointer must clear
    // itself for the check that follows.
    QPointer<QDialog> dialog = new QDialog(m_window);
    dialog->setObjectName(QStringLiteral("LibraryNamePrompt"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(prompt);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    auto* message = new QLabel(prompt, dialog);
    message->setObjectName(QStringLiteral("LibraryNamePromptMessage"));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    auto* field = new QLineEdit(initial, dialog);
    field->setObjectName(QStringLiteral("LibraryNameField"));
    field->setPlaceholderText(QStringLiteral("名称"));
    field->setFixedSize(280, 24);
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    auto* confirm = new QPushButton(action, dialog);
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->open();
    field->setFocus();
    field->selectAll();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // Deleted here, not on close: a deletion on close could drop the resumption.
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    // The field is still alive: deleteLater only acts once control is back in the event loop. An
    // accepted empty field gives an empty string, not nullopt.
    co_return field->text();
}

QCoro::Task<QStringList> LibraryWindowPrompts::chooseImports()
{
    auto* dialog = new QFileDialog(m_window);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("导入"));
    dialog->setDirectory(QDir::homePath());
    co_return (co_await filechooser::choose(dialog)).value_or(QStringList());
}

QCoro::Task<std::optional<QString>> LibraryWindowPrompts::chooseExport(QString proposedName)
{
    auto* dialog = new QFileDialog(m_window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user give a name that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QDir::homePath());
    // Set after the directory, so that a bare name is proposed inside the home folder.
    dialog->selectFile(proposedName);
    co_return co_await filechooser::chooseOne(dialog);
}
