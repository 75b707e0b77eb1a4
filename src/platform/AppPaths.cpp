#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <sys/stat.h>

namespace apppaths {

namespace {

QString fromEnvironment(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // Relative values are invalid under the XDG rules and are ignored.
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
QString userDocumentsDir()
{
    QFile file(configHome() + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (!line.startsWith(QStringLiteral("XDG_DOCUMENTS_DIR=")))
            continue;
        QString value = line.mid(int(qstrlen("XDG_DOCUMENTS_DIR=")));
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith(QStringLiteral("$HOME")))
            value = home() + value.mid(5);
        if (!value.startsWith(QLatin1Char('/')) || QDir::cleanPath(value) == QDir::cleanPath(home()))
            return {};
        return QDir::cleanPath(value);
    }
    return {};
}

}  // namespace

QString home()
{
    const QString value = qEnvironmentVariable("HOME");
    return value.isEmpty() ? QDir::homePath() : value;
}

QString dataHome()
{
    const QString value = fromEnvironment("XDG_DATA_HOME");
    return value.isEmpty() ? home() + QStringLiteral("/.local/share") : value;
}

QString configHome()
{
    const QString value = fromEnvironment("XDG_CONFIG_HOME");
    return value.isEmpty() ? home() + QStringLiteral("/.config") : value;
}

QString appData()
{
    return dataHome() + QStringLiteral("/Halvex");
}

QString librarySpace()
{
    return appData() + QStringLiteral("/LibrarySpace");
}

QString chromeBridge()
{
    return dataHome() + QStringLiteral("/Tamsel/ChromeBridge");
}

QString documents()
{
    const QString configured = userDocumentsDir();
    return configured.isEmpty() ? home() + QStringLiteral("/Documents") : configured;
}

QString managedProjects()
{
    return documents() + QStringLiteral("/Tamsel");
}

QString settingsFile()
{
    return configHome() + QStringLiteral("/halvex/com.halvex.desktop.conf");
}

bool ensureFolder(const QString& folder, int mode)
{
    QDir dir(folder);
    if (dir.exists())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    ::chmod(QFile::encodeName(folder).constData(), mode_t(mode));
    return true;
}

}  // namespace apppaths
