#include "ui/reply/ReplyTimeFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyTimeFormat, LocaleHourTwoDigitsWithoutDayPeriod)
{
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
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ReplyTimeFormat::hourMinute(row.when, row.locale, row.zone), QString::fromUtf8(row.expected))
            << row.name << " pattern " << ReplyTimeFormat::pattern(row.locale).toStdString();
    }
}

}  // namespace
