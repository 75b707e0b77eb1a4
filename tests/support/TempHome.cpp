#include "support/TempHome.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>
#include <system_error>

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};

// The toolkit's own settings (its file dialog's, for one) take the user's
// folder from the environment once per process: point them at folder.
void settleToolkitSettings(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// A store of the web engine's (a leveldb folder) once opened.
bool storeOpen(const QDir& store)
{
    return store.exists(QStringLiteral("CURRENT")) && !store.entryList({QStringLiteral("*.log")}, QDir::Files).isEmpty();
}

// What the web engine makes in a disk profile's folder on threads of its own:
// its stores and blob folder as its first page starts, the session store as
// its pages close (at the latest when the test's app ends).
bool webEngineProfileSettled(const QDir& profile)
{
    return storeOpen(QDir(profile.filePath(QStringLiteral("Local Storage/leveldb"))))
           && !QDir(profile.filePath(QStringLiteral("blob_storage"))).isEmpty(QDir::Dirs | QDir::NoDotAndDotDot)
           && storeOpen(QDir(profile.filePath(QStringLiteral("Session Storage"))));
}

// Everything in a folder, by name, to see whether anything is still made there.
QStringList listing(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next());
    return names;
}

// Made after the home's removal, any of it would make the home again: waits
// until the web engine has made it in every disk profile of the home, or has
// made nothing there for a while (a profile whose pages never started),
// at most 5 s, running the events its steps on the main thread need.
void settleWebEngineStorage(const QString& appData)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kQuietMs = 1500;  // the engine's threads run a few times slower sanitized
#else
    constexpr int kQuietMs = 500;
#endif
    const QDir engine(appData + QStringLiteral("/QtWebEngine"));
    const QDeadlineTimer bound(5000);
    for (const QString& profile : engine.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = engine.filePath(profile);
        QStringList seen = listing(folder);
        QDeadlineTimer quiet(kQuietMs);
        while (!webEngineProfileSettled(QDir(folder)) && !quiet.hasExpired() && !bound.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
            if (QStringList now = listing(folder); now != seen) {
                seen = std::move(now);
                quiet.setRemainingTime(kQuietMs);
            }
        }
    }
}
}  // namespace

TempHome::TempHome()
{
    for (const char* name : kVariables) {
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    const QString root = m_dir.path();
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/.cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/.local/state")));
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    settleToolkitSettings(configHome());
    m_defaults = std::make_shared<MemoryUserDefaults>();
    UserDefaults::setStandard(m_defaults);
}

TempHome::~TempHome()
{
    for (const std::function<void()>& wait : m_beforeRemoval)
        wait();
    settleWebEngineStorage(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    UserDefaults::setStandard(nullptr);
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    settleToolkitSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // By its bytes: the toolkit's removal cannot name what is not UTF-8 (a file trashed from such a name).
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(m_dir.path()).toStdString()), ignored);
}

QString TempHome::dataHome() const
{
    return m_dir.path() + QStringLiteral("/.local/share");
}

QString TempHome::configHome() const
{
    return m_dir.path() + QStringLiteral("/.config");
}

QString TempHome::writeFile(const QString& relativePath, const QByteArray& content) const
{
    const QString full = m_dir.path() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return full;
}
