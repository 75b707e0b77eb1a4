#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

namespace {
std::shared_ptr<UserDefaults>& standardSlot()
{
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}
}  // namespace

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s == QStringLiteral("true") || s == QStringLiteral("1"))
            return true;
        if (s == QStringLiteral("false") || s == QStringLiteral("0"))
            return false;
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toByteArray();
}

UserDefaults& UserDefaults::standard()
{
    auto& slot = standardSlot();
    if (!slot)
        slot = std::make_shared<FileUserDefaults>(apppaths::settingsFile());
    return *slot;
}

std::shared_ptr<UserDefaults> UserDefaults::standardShared()
{
    standard();
    return standardSlot();
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults)
{
    standardSlot() = std::move(defaults);
}

FileUserDefaults::FileUserDefaults(const QString& path)
{
    // The settings name the connections and models in use: a missing folder
    // and file are made for the user alone, and the settings' own saves keep
    // the mode of the file they replace.
    apppaths::ensureFolder(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// QSettings reads "/" as a group separator; key names keep their dots and get
// their slashes escaped so every key is one flat entry of the General group.
QString FileUserDefaults::storedKey(const QString& key)
{
    QString out = key;
    out.replace(QLatin1Char('%'), QStringLiteral("%25"));
    out.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    out.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return out;
}

QVariant FileUserDefaults::value(const QString& key) const
{
    return m_settings->value(storedKey(key));
}

void FileUserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(storedKey(key), value);
}

void FileUserDefaults::remove(const QString& key)
{
    m_settings->remove(storedKey(key));
}

bool FileUserDefaults::contains(const QString& key) const
{
    return m_settings->contains(storedKey(key));
}

void FileUserDefaults::sync()
{
    m_settings->sync();
}

QVariant MemoryUserDefaults::value(const QString& key) const
{
    if (auto it = m_values.constFind(key); it != m_values.constEnd())
        return it.value();
    if (m_removed.contains(key) || !m_base)
        return {};
    return m_base->value(key);
}

void MemoryUserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_removed.remove(key);
    m_values.insert(key, value);
}

void MemoryUserDefaults::remove(const QString& key)
{
    m_values.remove(key);
    m_removed.insert(key);
}

bool MemoryUserDefaults::contains(const QString& key) const
{
    return value(key).isValid();
}

QVariant OverlayUserDefaults::value(const QString& key) const
{
    if (auto it = m_fixed.constFind(key); it != m_fixed.constEnd())
        return it.value();
    return m_base->value(key);
}

void OverlayUserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_base->setValue(key, value);
}

void OverlayUserDefaults::remove(const QString& key)
{
    m_base->remove(key);
}

bool OverlayUserDefaults::contains(const QString& key) const
{
    return m_fixed.contains(key) || m_base->contains(key);
}

void OverlayUserDefaults::sync()
{
    m_base->sync();
}
