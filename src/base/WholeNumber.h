#pragma once

#include <QJsonValue>
#include <cmath>
#include <optional>

namespace json {

// The value as a whole number when it is one that fits in 64 bits; never
// converts a double out of range.
inline std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // 2^63 is exact as a double; every whole double below it fits.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

}  // namespace json
