#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// The app's stored settings under their key names ("Halvex.apiConnections",
// "Tamsel.appearance.skin"). Values are strings, numbers, booleans or data.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual void sync() {}

    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // The process-wide defaults; tests replace them with an in-memory overlay.
    static UserDefaults& standard();
    // The same, shared: to put it back after a setStandard().
    static std::shared_ptr<UserDefaults> standardShared();
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
};

// The INI file of the app's settings (apppaths::settingsFile()).
class FileUserDefaults : public UserDefaults {
public:
    explicit FileUserDefaults(const QString& path);
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void sync() override;

private:
    static QString storedKey(const QString& key);
    std::unique_ptr<QSettings> m_settings;
};

// Keeps changes in memory over an optional read-only base; never writes a file.
class MemoryUserDefaults : public UserDefaults {
public:
    explicit MemoryUserDefaults(std::shared_ptr<const UserDefaults> base = nullptr) : m_base(std::move(base)) {}
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;

private:
    std::shared_ptr<const UserDefaults> m_base;
    QHash<QString, QVariant> m_values;
    QSet<QString> m_removed;
};

// Fixed answers for a few keys over other defaults, which keep every other
// read and take every write; the fixed answers are never stored.
class OverlayUserDefaults : public UserDefaults {
public:
    OverlayUserDefaults(std::shared_ptr<UserDefaults> base, QHash<QString, QVariant> fixed)
        : m_base(std::move(base)), m_fixed(std::move(fixed)) {}
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void sync() override;

private:
    std::shared_ptr<UserDefaults> m_base;
    QHash<QString, QVariant> m_fixed;
};
