#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <compare>

// A moment stored as seconds since 2001-01-01 00:00 UTC, the history's date
// format. The double is kept exactly as read so files round-trip bit for bit.
struct Timestamp {
    double seconds = 0;  // since the reference date

    static constexpr qint64 referenceUnixSeconds = 978307200;  // 2001-01-01T00:00:00Z

    static Timestamp now();  // through Clock::current()
    static Timestamp fromDateTime(const QDateTime& dateTime);
    static Timestamp fromUnixSeconds(double unixSeconds) { return {unixSeconds - double(referenceUnixSeconds)}; }

    QDateTime toDateTime() const;  // UTC, millisecond precision
    double unixSeconds() const { return seconds + double(referenceUnixSeconds); }
    Timestamp addSeconds(double delta) const { return {seconds + delta}; }
    double secondsSince(Timestamp earlier) const { return seconds - earlier.seconds; }

    QJsonValue toJson() const { return QJsonValue(seconds); }
    // Throws JsonDecodeError when the value is not a number.
    static Timestamp fromJson(const QJsonValue& value);

    auto operator<=>(const Timestamp&) const = default;
};
