/*
 * Builds the app's paths by appending fixed names to a few base folders, which come from the
 * environment or fall back to places under the home folder. Nothing is cached, so a changed
 * variable takes effect at the next call.
 */
#include "platform/AppPaths.h"

#include "base/FileError.h"
#include "base/PrivateFolders.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>

#include <sys/stat.h>

namespace apppaths {

namespace {

// Gives an empty string for an unset, empty or relative value, which callers take as "use the
// default": XDG_DATA_HOME=data leads to ~/.local/share.
QString fromEnvironment(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // Relative values are invalid under the XDG rules and are ignored.
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs; a folder set to the home itself means none.
QString userDocumentsDir()
{
    const QString value = userfolders::configured(QStringLiteral("XDG_DOCUMENTS_DIR"));
    // Cleaning the home path lets a HOME of /home/u/ still match a configured /home/u.
    if (value.isEmpty() || value == QDir::cleanPath(home()))
        return {};
    return value;
}

}  // namespace

// HOME is taken as it stands, without the absolute-path check the XDG variables get.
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

QString cacheHome()
{
    const QString value = fromEnvironment("XDG_CACHE_HOME");
    return value.isEmpty() ? home() + QStringLiteral("/.cache") : value;
}

QString appData()
{
    return dataHome() + QStringLiteral("/Halvex");
}

QString librarySpace()
{
    return appData() + QStringLiteral("/LibrarySpace");
}

QStringList chromeManifests()
{
    const QString name = QStringLiteral("/NativeMessagingHosts/com.tamsel.chrome.json");
    const QString config = configHome();
    return {config + QStringLiteral("/google-chrome") + name, config + QStringLiteral("/chromium") + name};
}

// One manifest is enough, and it must be a file: a folder of that name does not count.
bool chromeManifestInstalled()
{
    const QStringList manifests = chromeManifests();
    return std::any_of(manifests.begin(), manifests.end(), [](const QString& path) { return QFileInfo(path).isFile(); });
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

QString settingsFile()
{
    return configHome() + QStringLiteral("/halvex/com.halvex.desktop.conf");
}

// Only FileError becomes false; another exception type would pass through to the caller.
bool ensureFolder(const QString& folder)
{
    try {
        privatefolders::make(folder);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace apppaths
