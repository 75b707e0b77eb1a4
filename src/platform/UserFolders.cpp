#include "platform/UserFolders.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace userfolders {

QString configured(const QString& key)
{
    QFile file(apppaths::configHome() + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefix = key + QLatin1Char('=');
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (!line.startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size());
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith(QStringLiteral("$HOME")))
            value = apppaths::home() + value.mid(5);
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
