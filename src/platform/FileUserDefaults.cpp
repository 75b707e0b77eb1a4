#include "platform/FileUserDefaults.h"

#include "base/OwnFile.h"
#include "platform/AppPaths.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kLabel = QStringLiteral("设置文件");

}  // namespace

// QSettings saves on its own after a change; the save waits here until the
// file may be written.
class FileUserDefaults::Settings : public QSettings {
public:
    Settings(const QString& path, FileUserDefaults& owner) : QSettings(path, QSettings::IniFormat), m_owner(owner) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            m_owner.sync();
            return true;
        }
        return QSettings::event(event);
    }

private:
    FileUserDefaults& m_owner;
};

FileUserDefaults::FileUserDefaults(const QString& path) : m_path(path)
{
    // The settings name the connections and models in use: a missing folder
    // and file are made for the user alone, and the settings' own saves keep
    // the mode of the file they replace.
    apppaths::ensureFolder(QFileInfo(path).absolutePath());
    const ownfile::Read read = ownfile::read(path, maxBytes);
    if (read.refused()) {
        const std::optional<QString> kept =
            read.outcome == ownfile::Read::Outcome::tooLarge ? ownfile::keepAside(path, QDateTime::currentDateTime())
                                                             : std::nullopt;
        if (!kept) {
            m_problem = ownfile::problem(kLabel, path, read) + QStringLiteral("本次运行中的设置更改不会保存。");
            m_memory = std::make_unique<MemoryUserDefaults>();
            return;
        }
        m_problem = ownfile::problem(kLabel, path, read) + QStringLiteral("原文件已另存为「%1」，现从默认设置开始。").arg(*kept);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    m_settings = std::make_unique<Settings>(path, *this);
}

FileUserDefaults::~FileUserDefaults()
{
    // QSettings saves what is pending in its destructor: where no save may
    // land, it is let go of unsaved instead (this happens at the app's end).
    if (m_settings && !saveAllowed())
        static_cast<void>(m_settings.release());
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
    if (m_memory)
        return m_memory->value(key);
    return m_settings->value(storedKey(key));
}

void FileUserDefaults::setValue(const QString& key, const QVariant& value)
{
    if (m_memory)
        return m_memory->setValue(key, value);
    m_settings->setValue(storedKey(key), value);
}

void FileUserDefaults::remove(const QString& key)
{
    if (m_memory)
        return m_memory->remove(key);
    m_settings->remove(storedKey(key));
}

bool FileUserDefaults::contains(const QString& key) const
{
    if (m_memory)
        return m_memory->contains(key);
    return m_settings->contains(storedKey(key));
}

bool FileUserDefaults::saveAllowed()
{
    if (ownfile::saveTarget(m_path))
        return true;
    const QString why = kLabel + QStringLiteral("「") + m_path + QStringLiteral("」已不是普通文件，设置未保存，原处的内容保持不动。");
    if (m_problem != why) {
        m_problem = why;
        report(why);
    }
    return false;
}

void FileUserDefaults::sync()
{
    if (m_memory || !saveAllowed())
        return;
    m_settings->sync();
    saved();
}

void FileUserDefaults::saved()
{
    if (m_settings->status() == QSettings::NoError)
        return;
    const QString why = kLabel + QStringLiteral("「") + m_path + QStringLiteral("」无法写入，设置的更改未保存。");
    if (m_problem != why) {
        m_problem = why;
        report(why);
    }
}
