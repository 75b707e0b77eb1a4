/*
 * Picks the working folder for a command from an optional request and an optional bound folder. A
 * blank request takes the bound folder, or home when there is none. Any other request is expanded,
 * normalised and has to name an existing directory, or a WorkspaceError is thrown.
 */
#include "shell/AgentShell.h"

#include "base/Errors.h"
#include "base/RawName.h"
#include "base/Text.h"
#include "base/TextControls.h"
#include "files/LocalFilePaths.h"
#include "platform/AppPaths.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace AgentShell {

QString resolveDirectory(const std::optional<QString>& path, const std::optional<QString>& boundDirectory)
{
    const QString home = apppaths::home();
    const QString wanted = path ? text::trimmed(*path) : QString();
    if (wanted.isEmpty())
        return boundDirectory ? LocalFiles::resolved(*boundDirectory) : home;
    LocalFiles::checkNameBytes(wanted);

    // With /work bound, "src" becomes /work/src. A form such as "~name" has no special meaning and
    // counts as relative.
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
    if (rawname::hasRawBytes(standardized)) {
        // A working folder is kept as a file URL and named as text to commands and the views: bytes that
        // are not UTF-8 have no such name.
        struct stat info {};
        // This check just selects the message: an existing folder gets the explanation about its
        // bytes, anything else the not-found error below.
        if (::stat(rawname::encoded(standardized).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            throw WorkspaceError(QStringLiteral("工作目录的路径中有不是 UTF-8 的字节，无法用作工作目录：")
                                 + text::escapedLayoutControls(standardized));
    } else if (QFileInfo(standardized).isDir()) {
        return LocalFiles::resolved(standardized);
    }
    throw WorkspaceError(QStringLiteral("指定的工作目录不存在：") + text::escapedLayoutControls(standardized));
}

}  // namespace AgentShell
