/*
 * Scans the kernel's status text for one field's number, giving 0 if the file won't open or the
 * field is absent.
 */
#pragma once

#include <QByteArray>
#include <QFile>

// A figure of /proc/self/status in kB: VmRSS, RssAnon, RssFile ...
inline long processStatusKB(const QByteArray& field = QByteArrayLiteral("VmRSS"))
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon keeps a name from matching a longer one it begins.
    const QByteArray tag = field + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(tag))
            return line.mid(tag.size()).trimmed().split(' ').first().toLong();
    }
    return 0;
}
