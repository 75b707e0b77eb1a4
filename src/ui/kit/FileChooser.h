#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;

// Every file and folder chooser of the app: shows a prepared dialog
// window-modally and awaits the user's choice. The choice is taken from
// filesSelected, which the dialog emits as it accepts; what a dialog holds
// after it finished is not read (it may be gone by then). Takes the dialog
// over and deletes it once answered. Nothing when the user cancels or the
// dialog is destroyed under the wait (its window closed). A dialog given no
// folder opens at the home folder rather than at the root, where a program
// started from the desktop runs.
namespace filechooser {

QCoro::Task<std::optional<QStringList>> choose(QFileDialog* dialog);

// The first chosen path; nothing when none was chosen.
QCoro::Task<std::optional<QString>> chooseOne(QFileDialog* dialog);

}  // namespace filechooser
