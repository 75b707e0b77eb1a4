/*
 * Converts between Qt's milliseconds since 1970 and the stored seconds, and takes the present time
 * from the current Clock.
 */
#include "base/Timestamp.h"

#include "base/Clock.h"
#include "base/Json.h"

#include <cmath>

Timestamp Timestamp::now()
{
    return fromDateTime(Clock::current().now());
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime)
{
    return fromUnixSeconds(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Timestamp::toDateTime() const
{
    // Rounding matters: a double just under a whole millisecond would lose one if truncated.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unixSeconds() * 1000.0)), Qt::UTC);
}

Timestamp Timestamp::fromJson(const QJsonValue& value)
{
    if (!value.isDouble())
        throw JsonDecodeError(QStringLiteral("expected a date in seconds"));
    return {value.toDouble()};
}
