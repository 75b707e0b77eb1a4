#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The arguments of one of the app's own git runs in a folder: what
// gitcommand::arguments gives, with the options that switch off the drivers
// the folder's repository configures (gitcommand::repositoryOptions over a
// configuration listing made right before, in the same folder and
// environment).
namespace projectgit {

inline constexpr double kListingTimeoutSeconds = 10;

// The options alone. Throws WorkspaceError when the listing fails or cannot be
// made safe, Cancelled, and what ProjectProcess::runApart throws.
QCoro::Task<QStringList> repositoryOptions(QString folder, CancellationToken cancellation = CancellationToken::none());

// gitcommand::arguments(repository options + options, subcommand).
QCoro::Task<QStringList> arguments(QString folder, QStringList options, QStringList subcommand,
                                   CancellationToken cancellation = CancellationToken::none());

}  // namespace projectgit
