#pragma once

#include "platform/UserDefaults.h"

#include <QSettings>
#include <memory>
#include <optional>

class MemoryUserDefaults;

// The INI file of the app's settings (apppaths::settingsFile()). Read only
// when it is, or links to, a regular file within maxBytes; a file past the
// bound is moved aside. Anything else (a device, a FIFO, a file the app
// cannot read) is left as it is: the settings then live in memory for this
// run and problem() says so. Saves land only in a regular file, through a
// link to one; one that fails is reported.
class FileUserDefaults : public UserDefaults {
public:
    static constexpr qsizetype maxBytes = qsizetype(32) << 20;

    explicit FileUserDefaults(const QString& path);
    ~FileUserDefaults() override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void sync() override;
    std::optional<QString> problem() const override { return m_problem; }

private:
    class Settings;
    static QString storedKey(const QString& key);
    // Whether a save may go ahead; says why not once, when it may not.
    bool saveAllowed();
    void saved();

    QString m_path;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<MemoryUserDefaults> m_memory;
    std::optional<QString> m_problem;
};
