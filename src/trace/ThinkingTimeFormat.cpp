/*
 * Formats a count of seconds as Chinese prose for a finished duration or as a compact running
 * clock.
 */
#include "trace/ThinkingTimeFormat.h"

#include <algorithm>

namespace ThinkingTimeFormat {

// Zero and negative input read as "1 秒". From an hour on the seconds are dropped: 3725 gives "1 小时
// 2 分".
QString elapsedText(qint64 seconds)
{
    seconds = std::max<qint64>(1, seconds);
    if (seconds <= 59)
        return QString::number(seconds) + QStringLiteral(" 秒");
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + QStringLiteral(" 小时 ") + QString::number(seconds % 3600 / 60)
            + QStringLiteral(" 分");
    if (seconds % 60 != 0)
        return QString::number(seconds / 60) + QStringLiteral(" 分 ") + QString::number(seconds % 60) + QStringLiteral(" 秒");
    return QString::number(seconds / 60) + QStringLiteral(" 分钟");
}

// Negative input reads as "0s". Minutes don't roll over into hours: 3675 gives "61:15".
QString liveClock(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    if (seconds <= 59)
        return QString::number(seconds) + QStringLiteral("s");
    return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

}  // namespace ThinkingTimeFormat
