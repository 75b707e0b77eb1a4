#pragma once

#include "base/Errors.h"
#include "confined/ConfinedCommand.h"

#include <QCoroTask>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace confinedtest {

// Whether something, a link included, stands at path.
inline bool present(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A card-less `/bin/sh -c command` in folder, its layer applied as a model's call would have it.
inline QCoro::Task<ProjectResult> confined(QString command, QString folder)
{
    std::optional<confinedcommand::Confinement> confinement = co_await confinedcommand::prepare({folder});
    if (!confinement)
        throw WorkspaceError(confinedcommand::unconfinedText());
    co_return co_await confinedcommand::run(std::move(*confinement), QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command},
                                            folder, 60, false);
}

}  // namespace confinedtest
