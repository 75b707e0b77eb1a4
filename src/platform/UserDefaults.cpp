/*
 * Typed reads over stored settings, and two ways of layering one store on another. The typed
 * getters convert what value returns and give nullopt when nothing usable is there.
 * MemoryUserDefaults keeps its writes and removals to itself and lets other keys show through from
 * an optional base; OverlayUserDefaults pins some keys and passes writes on to its base. One
 * process-wide store, built on first use or set by setStandard, serves callers of standard.
 */
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>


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
    // Text is matched exactly, since toBool would take a word such as "off" for true; here that
    // gives nullopt.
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
    // Fills an empty slot first. The shared pointer keeps the store alive across a setStandard,
    // which a plain reference does not.
    standard();
    return standardSlot();
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults)
{
    standardSlot() = std::move(defaults);
}

QVariant MemoryUserDefaults::value(const QString& key) const
{
    if (auto it = m_values.constFind(key); it != m_values.constEnd())
        return it.value();
    // A removed key must read as absent even where the base still has it; setValue lifts that
    // mark.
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
    // Reaches the base even for a pinned key, yet value goes on returning the pinned one.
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
