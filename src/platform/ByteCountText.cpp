/*
 * Scales by powers of 1000 and rounds for display: whole numbers through KB, one decimal above.
 */
#include "platform/ByteCountText.h"

#include <cmath>

namespace bytecounttext {

QString file(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 字节").arg(bytes);
    if (bytes < 1000 * 1000)
        return QStringLiteral("%1 KB").arg(std::llround(double(bytes) / 1000.0));
    const char* units[] = {"MB", "GB", "TB"};
    double value = double(bytes) / 1e6;
    int unit = 0;
    // 999.95 would print as 1000.0, so 999950000 bytes moves up a unit and reads "1 GB".
    while (value >= 999.95 && unit < 2) {
        value /= 1000.0;
        ++unit;
    }
    QString number = QString::number(value, 'f', 1);
    if (number.endsWith(QStringLiteral(".0")))
        number.chop(2);
    return number + u' ' + QLatin1String(units[unit]);
}

}  // namespace bytecounttext
