/*
 * Checks that a time is shown as hour and minute in a given locale and time zone, with a two-digit
 * hour and no AM or PM. Each row converts a fixed UTC instant and compares the exact text.
 */
#include "ui/reply/ReplyTimeFormat.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(ReplyTimeFormat, LocaleHourTwoDigitsWithoutDayPeriod)
{
    // Fixed UTC instants keep the result independent of the machine's own zone: 15:05 UTC is 10:05
    // in New York on this date, before summer time starts, and 9:05 UTC is 17:05 in Shanghai.
    const QDateTime afternoon(QDate(2026, 3, 4), QTime(15, 5), Qt::UTC);
    const QDateTime morning(QDate(2026, 3, 4), QTime(9, 5), Qt::UTC);
    const struct {
        const char* name;
        const char* locale;
        const char* zone;
        QDateTime when;
        const char* expected;
    } rows[] = {
        {"24-hour locale", "zh_CN", "UTC", afternoon, "15:05"},
        {"12-hour locale drops AM/PM", "en_US", "UTC", afternoon, "03:05"},
        {"day period before the hour", "ko_KR", "UTC", afternoon, "03:05"},
        {"one-digit hour becomes two", "ja_JP", "UTC", morning, "09:05"},
        {"current zone applies", "zh_CN", "Asia/Shanghai", morning, "17:05"},
        {"zone west of UTC", "de_DE", "America/New_York", afternoon, "10:05"},
        {"noon on a 12-hour clock", "en_US", "UTC", QDateTime(QDate(2026, 3, 4), QTime(12, 5), Qt::UTC), "12:05"},
        {"midnight on a 12-hour clock", "en_US", "UTC", QDateTime(QDate(2026, 3, 4), QTime(0, 5), Qt::UTC), "12:05"},
        {"flexible day period dropped", "zh_TW", "UTC", afternoon, "03:05"},
        {"the locale's own separator", "fi_FI", "UTC", afternoon, "15.05"},
        {"literal text after the minute kept", "bg_BG", "UTC", morning, "09:05 ч."},
        {"the locale's own digits", "ar_EG", "UTC", morning, "٠٩:٠٥"},
        {"seconds left out with their separator", "C", "UTC", afternoon, "15:05"},
    };
    for (const auto& row : rows) {
        // The expected text rests on Qt's locale data, so a failure also prints the locale's short
        // format, which shows whether the data or the conversion differs.
        EXPECT_EQ(ReplyTimeFormat::hourMinute(row.when, row.locale, row.zone), QString::fromUtf8(row.expected))
            << row.name << " format " << QLocale(QString::fromLatin1(row.locale)).timeFormat(QLocale::ShortFormat).toStdString();
    }
}

}  // namespace
