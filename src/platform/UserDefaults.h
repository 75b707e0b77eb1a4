#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <functional>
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
    // Why the settings are not read from or saved to their file (set at start,
    // or by a save that failed); nullopt while all is well.
    virtual std::optional<QString> problem() const { return std::nullopt; }
    // Told each time a save fails, with problem().
    virtual void setProblemReport(std::function<void(const QString&)> report) { m_report = std::move(report); }

    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // The process-wide defaults; tests replace them with an in-memory overlay.
    static UserDefaults& standard();
    // The same, shared: to put it back after a setStandard().
    static std::shared_ptr<UserDefaults> standardShared();
    static void setStandard(std::shared_ptr<UserDefaults> defaults);

protected:
    void report(const QString& problem) const
    {
        if (m_report)
            m_report(problem);
    }

private:
    std::function<void(const QString&)> m_report;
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
    std::optional<QString> problem() const override { return m_base->problem(); }
    void setProblemReport(std::function<void(const QString&)> report) override { m_base->setProblemReport(std::move(report)); }

private:
    std::shared_ptr<UserDefaults> m_base;
    QHash<QString, QVariant> m_fixed;
};

#include "platform/FileUserDefaults.h"
