/*
 * Checks the Chinese and English wording of a job's due date and the Chinese schedule and access
 * lines. Moments, zones and locale names are passed in, so the results do not depend on the
 * machine's clock or settings.
 */
#include "schedule/ScheduleTexts.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone shanghai("Asia/Shanghai");

Timestamp at(int y, int mo, int d, int h, int mi)
{
    return Timestamp::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), shanghai));
}

// English times may hold narrow or plain no-break spaces; turning them into ordinary ones keeps
// the comparison independent of the locale data.
QString spaced(QString text)
{
    return text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
}

TEST(ScheduleTexts, TheDueDateHasMonthDayHourAndMinuteOnly)
{
    // Shanghai is 13 hours ahead of New York in January, so this moment reads 20:05 on the 7th
    // there.
    EXPECT_EQ(scheduletexts::dueDate(at(2026, 1, 8, 9, 5), shanghai, QStringLiteral("zh_CN")), QStringLiteral("1月8日 09:05"));
    const QString english = spaced(scheduletexts::dueDate(at(2026, 1, 8, 21, 5), shanghai, QStringLiteral("en_US")));
    EXPECT_EQ(english, QStringLiteral("Jan 8, 9:05 PM"));
    // The zone decides the day shown.
    EXPECT_EQ(scheduletexts::dueDate(at(2026, 1, 8, 9, 5), QTimeZone("America/New_York"), QStringLiteral("zh_CN")),
              QStringLiteral("1月7日 20:05"));
}

TEST(ScheduleTexts, TheScheduleAndAccessLines)
{
    ScheduledJob job;
    job.hour = 18;
    job.minute = 5;
    // Weekdays count from Sunday as 1, so 2 is Monday.
    job.weekday = 2;
    job.nextRun = at(2026, 1, 12, 18, 5);
    EXPECT_EQ(scheduletexts::scheduleLine(job, shanghai, QStringLiteral("zh_CN")),
              QStringLiteral("周一 18:05  ·  下次 1月12日 18:05"));
    job.enabled = false;
    EXPECT_EQ(scheduletexts::scheduleLine(job, shanghai, QStringLiteral("zh_CN")), QStringLiteral("周一 18:05  ·  已暂停"));

    // An unset followAccess reads the same as false.
    EXPECT_EQ(scheduletexts::accessLine(job), QStringLiteral("权限 · 请求批准"));
    job.followAccess = false;
    EXPECT_EQ(scheduletexts::accessLine(job), QStringLiteral("权限 · 请求批准"));
    job.followAccess = true;
    EXPECT_EQ(scheduletexts::accessLine(job), QStringLiteral("权限 · 跟随当前模式"));
}

}  // namespace
