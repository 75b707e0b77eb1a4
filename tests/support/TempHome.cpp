#include "support/TempHome.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};

// The toolkit's own settings (its file dialog's, for one) take the user's
// folder from the environment once per process: point them at folder.
void settleToolkitSettings(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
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
    UserDefaults::setStandard(nullptr);
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    settleToolkitSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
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
