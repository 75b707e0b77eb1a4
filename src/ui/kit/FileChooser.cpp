/*
 * Turns a dialog's signals into one awaited answer: a list of paths, or nothing on cancel or
 * destruction. The dialog must be on the heap, as it is deleted here once the answer is in.
 */
#include "ui/kit/FileChooser.h"

#include "base/OneShotWait.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace filechooser {

QCoro::Task<std::optional<QStringList>> choose(QFileDialog* dialog)
{
    QPointer<QFileDialog> guard(dialog);
    // Both must be the root: a dialog at the root while the program runs elsewhere is left there.
    if (dialog->directory().absolutePath() == QDir::rootPath() && QDir::currentPath() == QDir::rootPath())
        dialog->setDirectory(QDir::homePath());
    OneShotWait<std::optional<QStringList>> answer;
    // Closing must not delete the dialog as well, since deleteLater below does that.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::WindowModal);
    // filesSelected comes before finished, while the dialog still stands.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [answer](const QStringList& files) mutable { answer.complete(files); });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer]() mutable { answer.complete(std::nullopt); });
    // A dialog destroyed while open may never emit finished; without this the coroutine would stay
    // suspended.
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.complete(std::nullopt); });
    dialog->open();
    std::optional<QStringList> chosen = co_await answer.wait();
    if (guard)
        guard->deleteLater();
    co_return chosen;
}

QCoro::Task<std::optional<QString>> chooseOne(QFileDialog* dialog)
{
    const std::optional<QStringList> chosen = co_await choose(dialog);
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    co_return chosen->first();
}

}  // namespace filechooser
