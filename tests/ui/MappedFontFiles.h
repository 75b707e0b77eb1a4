#pragma once

#include <QFile>
#include <QMap>
#include <QString>

namespace uitest {

// The font files mapped now and how often: FreeType maps a file once for every face of it in use.
inline QMap<QString, int> mappedFontFiles()
{
    QMap<QString, int> files;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.contains("/fonts/"))
            ++files[QString::fromUtf8(line.mid(at))];
    }
    return files;
}

}  // namespace uitest
