/*
 * Tracks refused calls in two sets: one remembers which keys were asked about, the other which
 * still lack a success. Success clears only the second, so a key refused again later ends the turn
 * until reset() runs.
 */
#include "agent/calls/FileAccessRecovery.h"

#include <QStringList>

QString FileAccessRecovery::target(const QString& description)
{
    return description + QStringLiteral("\n请先确认目标文件或文件夹允许访问，再点「允许一次」继续。");
}

QString FileAccessRecovery::stillDenied(const QString& description)
{
    return QStringLiteral("仍然没有文件访问权限，这一步未完成。\n") + description;
}

QString FileAccessRecovery::key(const QString& name, const QJsonObject& arguments)
{
    QStringList pieces{name};
    for (const char* argument : {"path", "base", "destination", "destination_base", "filename"}) {
        const QJsonValue value = arguments.value(QLatin1String(argument));
        // The empty placeholder keeps positions fixed, so path "a" and filename "a" give different
        // keys.
        pieces.append(value.isString() ? value.toString() : QString());
    }
    return pieces.join(QChar(u'\0'));
}

FileAccessRecovery::Step FileAccessRecovery::refused(const QString& key)
{
    m_pending.insert(key);
    if (m_asked.contains(key))
        return Step::endTurn;
    m_asked.insert(key);
    return Step::askUser;
}

void FileAccessRecovery::reset()
{
    m_pending.clear();
    m_asked.clear();
}
