/*
 * Checks how a job's hour, minute and optional weekday turn into its next run time and its label.
 * The next-run cases pass a starting moment and a zone to next and compare the result as an
 * instant, with rows around midnight, weekdays and both daylight-saving changes. next rejects
 * values out of range, while timing accepts and prints them.
 */
#include "base/Errors.h"
#include "schedule/ScheduledJob.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

const QTimeZone newYork("America/New_York");
const QTimeZone shanghai("Asia/Shanghai");

QDateTime local(const QTimeZone& zone, int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

Timestamp at(const QDateTime& moment)
{
    return Timestamp::fromDateTime(moment);
}

// A weekday runs from 1 for Sunday to 7 for Saturday; leaving it out means every day.
ScheduledJob job(qint64 hour, qint64 minute, std::optional<qint64> weekday = std::nullopt)
{
    ScheduledJob j;
    j.hour = hour;
    j.minute = minute;
    j.weekday = weekday;
    return j;
}

// The starting moment may be given in another zone; the job's wall time is read in the row's zone
// field.
struct NextCase {
    const char* name;
    QTimeZone zone;
    ScheduledJob job;
    QDateTime after;
    QDateTime expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// NextCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const NextCase& c, std::ostream* os)
{
    *os << c.name << " after " << c.after.toString(Qt::ISODate).toStdString();
}

class NextRun : public ::testing::TestWithParam<NextCase> {};

// Zone example: 11:00 on January 8 in Shanghai is 22:00 on January 7 in New York, so a 23:00 job
// there runs an hour later, still on the 7th. On March 8 New York has no 02:30, and the job runs
// at 03:00 instead.
TEST_P(NextRun, IsTheFirstMatchingMomentStrictlyAfter)
{
    const NextCase& c = GetParam();
    // On November 1 New York has 01:30 twice, at 05:30 and 06:30 UTC. The first is chosen, and
    // starting from it gives 06:30 UTC on November 2, so the repeated hour causes no second run.
    const Timestamp next = c.job.next(at(c.after), c.zone);
    EXPECT_EQ(next.toDateTime(), c.expected.toUTC()) << next.toDateTime().toTimeZone(c.zone).toString(Qt::ISODate).toStdString();
}

// 2026-01-04 and 2026-03-08 are Sundays. New York springs forward at
// 2026-03-08 02:00 and falls back at 2026-11-01 02:00.
INSTANTIATE_TEST_SUITE_P(
    Schedules, NextRun,
    ::testing::Values(
        NextCase{"late_in_the_minute", shanghai, job(23, 59), local(shanghai, 2026, 1, 7, 23, 59, 30),
                 local(shanghai, 2026, 1, 8, 23, 59)},
        NextCase{"a_second_before", shanghai, job(9, 0), local(shanghai, 2026, 1, 7, 8, 59, 59),
                 local(shanghai, 2026, 1, 7, 9, 0)},
        NextCase{"exactly_at_the_time", shanghai, job(9, 0), local(shanghai, 2026, 1, 7, 9, 0),
                 local(shanghai, 2026, 1, 8, 9, 0)},
        NextCase{"next_midnight", shanghai, job(0, 0), local(shanghai, 2026, 1, 7, 12, 0),
                 local(shanghai, 2026, 1, 8, 0, 0)},
        NextCase{"sunday_before_its_time", shanghai, job(10, 0, 1), local(shanghai, 2026, 1, 4, 9, 0),
                 local(shanghai, 2026, 1, 4, 10, 0)},
        NextCase{"sunday_at_its_time", shanghai, job(10, 0, 1), local(shanghai, 2026, 1, 4, 10, 0),
                 local(shanghai, 2026, 1, 11, 10, 0)},
        NextCase{"saturday_from_monday", shanghai, job(7, 5, 7), local(shanghai, 2026, 1, 5, 12, 0),
                 local(shanghai, 2026, 1, 10, 7, 5)},
        NextCase{"zone_decides_the_day", newYork, job(23, 0), local(shanghai, 2026, 1, 8, 11, 0),
                 local(newYork, 2026, 1, 7, 23, 0)},
        NextCase{"skipped_wall_time_gives_the_gap_end", newYork, job(2, 30),
                 local(newYork, 2026, 3, 8, 0, 0), local(newYork, 2026, 3, 8, 3, 0)},
        NextCase{"gap_start_gives_the_gap_end", newYork, job(2, 0, 1), local(newYork, 2026, 3, 7, 12, 0),
                 local(newYork, 2026, 3, 8, 3, 0)},
        NextCase{"day_after_the_gap", newYork, job(2, 30), local(newYork, 2026, 3, 8, 3, 0),
                 local(newYork, 2026, 3, 9, 2, 30)},
        NextCase{"repeated_hour_first_occurrence", newYork, job(1, 30), local(newYork, 2026, 11, 1, 0, 0),
                 QDateTime(QDate(2026, 11, 1), QTime(5, 30), Qt::UTC)},
        NextCase{"repeated_hour_runs_once", newYork, job(1, 30),
                 QDateTime(QDate(2026, 11, 1), QTime(5, 30), Qt::UTC),
                 QDateTime(QDate(2026, 11, 2), QTime(6, 30), Qt::UTC)}),
    [](const ::testing::TestParamInfo<NextCase>& info) { return std::string(info.param.name); });

TEST(NextRunErrors, OutOfRangeSchedulesAreRefused)
{
    const ScheduledJob cases[] = {job(24, 0), job(-1, 0), job(9, 60), job(9, -5), job(9, 0, 0), job(9, 0, 8),
                                  job(9, 0, -1)};
    for (const ScheduledJob& bad : cases) {
        try {
            bad.next(at(local(shanghai, 2026, 1, 7, 8, 0)), shanghai);
            // Here -99 marks a job without a weekday in the failure text.
            ADD_FAILURE() << "accepted " << bad.hour << ":" << bad.minute << " weekday " << bad.weekday.value_or(-99);
        } catch (const WorkspaceError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("请选择有效的日期和时间。"));
        }
    }
}

TEST(Timing, NamesTheDayAndTheTime)
{
    // timing checks no ranges. Weekdays 0 and 8 get the daily wording, and 25:61 is printed as it
    // stands.
    struct Case {
        ScheduledJob job;
        QString text;
    } cases[] = {
        {job(9, 0), QStringLiteral("每天 09:00")},
        {job(18, 5, 2), QStringLiteral("周一 18:05")},
        {job(7, 5, 7), QStringLiteral("周六 07:05")},
        {job(7, 5, 1), QStringLiteral("周日 07:05")},
        {job(7, 5, 8), QStringLiteral("每天 07:05")},
        {job(7, 5, 0), QStringLiteral("每天 07:05")},
        {job(25, 61), QStringLiteral("每天 25:61")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.job.timing(), c.text);
}

TEST(ScheduledJobDefaults, AreThoseOfANewJob)
{
    // Two jobs are made to show that each gets its own id.
    const ScheduledJob a;
    const ScheduledJob b;
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.hour, 9);
    EXPECT_EQ(a.minute, 0);
    EXPECT_TRUE(a.enabled);
    EXPECT_FALSE(a.weekday || a.directory || a.followAccess || a.lastRun);
    // The default next run lies in the year 4001, so a new job does not look due before a real
    // time is set.
    EXPECT_EQ(a.nextRun.toDateTime(), QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC));
}

}  // namespace
