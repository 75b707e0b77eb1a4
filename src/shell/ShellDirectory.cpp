#include "shell/AgentShell.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "files/LocalFilePaths.h"
#include "platform/AppPaths.h"

#include <QFileInfo>

namespace AgentShell {

QString resolveDirectory(const std::optional<QString>& path, const std::optional<QString>& boundDirectory)
{
    const QString home = apppaths::home();
    const QString wanted = path ? text::trimmed(*path) : QString();
    if (wanted.isEmpty())
        return boundDirectory ? LocalFiles::resolved(*boundDirectory) : home;

    QString full;
    if (wanted == u"~")
        full = home;
    else if (wanted.startsWith(QStringLiteral("~/")))
        full = home + QLatin1Char('/') + wanted.mid(2);
    else if (wanted.startsWith(QLatin1Char('/')))
        full = wanted;
    else
        full = (boundDirectory ? *boundDirectory : home) + QLatin1Char('/') + wanted;

    const QString standardized = LocalFiles::normalized(full);
    if (QFileInfo(standardized).isDir())
        return LocalFiles::resolved(standardized);
    throw WorkspaceError(QStringLiteral("指定的工作目录不存在：") + standardized);
}

}  // namespace AgentShell
