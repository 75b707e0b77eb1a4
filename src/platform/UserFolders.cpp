/*
 * Finds the user's desktop and download folders in the user-dirs.dirs file of the config folder.
 * desktop() and downloads() go through folder(), which asks configured() for the path and puts a
 * fixed name under the home folder when the answer is empty. Nothing is kept between calls.
 */
#include "platform/UserFolders.h"

#include "base/OwnFile.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QTextStream>

namespace userfolders {

namespace {

// The file holds a line for each of a few folders.
constexpr qsizetype kFileBound = 64 * 1024;

}  // namespace

QString configured(const QString& key)
{
    // Read at start on the main thread: only a regular file, within the bound, without waiting.
    const ownfile::Read file = ownfile::read(apppaths::configHome() + QStringLiteral("/user-dirs.dirs"), kFileBound);
    if (file.outcome != ownfile::Read::Outcome::loaded)
        return {};
    // With the "=" in the prefix, a longer key that merely starts with this one does not match.
    const QString prefix = key + QLatin1Char('=');
    QTextStream stream(file.bytes);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (!line.startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size());
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // The 5 is the length of "$HOME": with a home of /home/me, "$HOME/Desktop" becomes
        // /home/me/Desktop.
        if (value.startsWith(QStringLiteral("$HOME")))
            value = apppaths::home() + value.mid(5);
        // The first line for the key decides; later ones are not tried.
        if (!value.startsWith(QLatin1Char('/')))
            return {};
        return QDir::cleanPath(value);
    }
    return {};
}

namespace {

QString folder(const QString& key, const QString& fallbackName)
{
    const QString value = configured(key);
    return value.isEmpty() ? apppaths::home() + QLatin1Char('/') + fallbackName : value;
}

}  // namespace

QString desktop()
{
    return folder(QStringLiteral("XDG_DESKTOP_DIR"), QStringLiteral("Desktop"));
}

QString downloads()
{
    return folder(QStringLiteral("XDG_DOWNLOAD_DIR"), QStringLiteral("Downloads"));
}

}  // namespace userfolders
