/*
 * Computes when a daily or weekly job runs next and converts jobs to and from JSON. next() walks
 * over calendar dates, asks firstMoment() for the instant at which the zone's clock shows the
 * job's time, and returns the first one after the given moment. The helpers handle clock changes,
 * where a wall time can occur twice or not at all. next() does not look at enabled, so pausing is
 * up to the caller.
 */
#include "schedule/ScheduledJob.h"

#include "base/Errors.h"
#include "base/Json.h"

#include <QSet>
#include <limits>
#include <algorithm>

namespace {

// 1 = Sunday ... 7 = Saturday.
int weekdayOf(const QDate& date)
{
    // Qt numbers Monday 1 to Sunday 7, so Sunday gives 7 % 7 + 1 = 1 and Saturday 6 % 7 + 1 = 7.
    return date.dayOfWeek() % 7 + 1;
}

// The instants at which zone shows date and time, earliest first; empty in a
// gap. Offsets are taken a day either side, so a transition that day is seen.
QList<QDateTime> occurrences(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    // The wall time is labelled UTC only to allow plain arithmetic; it becomes a real instant once
    // an offset is subtracted.
    const QDateTime wall(date, time, Qt::UTC);
    QSet<int> offsets;
    for (int days : {-1, 0, 1})
        offsets.insert(zone.offsetFromUtc(wall.addDays(days)));
    QList<QDateTime> found;
    for (int offset : offsets) {
        const QDateTime instant = wall.addSecs(-offset);
        // Keeps an offset only if it is really in force at the instant it leads to. For 09:00 at
        // +8 hours the instant is 01:00 UTC, and the zone must report +8 hours there. When clocks
        // go back both offsets can pass, and in a gap neither does.
        if (zone.offsetFromUtc(instant) == offset)
            found.append(instant);
    }
    // QSet has no defined order, and firstMoment() relies on the earliest instant coming first.
    std::sort(found.begin(), found.end());
    return found;
}

// The first instant of date whose wall time is time or, inside a gap, the end of the gap.
std::optional<QDateTime> firstMoment(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    const QList<QDateTime> found = occurrences(date, time, zone);
    // Of a repeated wall time only the first instant is used, so a job at that time runs once that
    // day.
    if (!found.isEmpty())
        return found.first();
    // In a gap: the transition lies between the wall time read with the
    // later offset and with the earlier one.
    const QDateTime wall(date, time, Qt::UTC);
    int largest = std::numeric_limits<int>::min();
    for (int days : {-1, 0, 1})
        largest = std::max(largest, zone.offsetFromUtc(wall.addDays(days)));
    // The largest offset gives the earliest reading, which lies before the transition. If 02:30 is
    // skipped as the offset goes from -5 to -4 hours, the reading is 06:30 UTC, and the next
    // transition, at 07:00 UTC, is 03:00 on the new clock.
    const QTimeZone::OffsetData transition = zone.nextTransition(wall.addSecs(-largest - 1));
    if (!transition.atUtc.isValid())
        return std::nullopt;
    return transition.atUtc.toUTC();
}

}  // namespace

Timestamp ScheduledJob::next(Timestamp after, const QTimeZone& zone) const
{
    // Checked before any date work, since QTime and the weekday comparison below need values in
    // range. An absent weekday means every day.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || (weekday && (*weekday < 1 || *weekday > 7)))
        throw WorkspaceError(invalidSchedule);
    if (!zone.isValid())
        throw WorkspaceError(invalidSchedule);
    const QTime time{int(hour), int(minute)};
    const QDateTime from = after.toDateTime();
    // A moment in milliseconds below `after` counts as at or before it.
    const QDate start = from.toTimeZone(zone).date().addDays(-1);
    // Day 0 is yesterday in the zone and day 1 today. If today's weekly slot has passed, the same
    // weekday comes round on day 8, so ten days cover it with one to spare.
    for (int day = 0; day <= 9; ++day) {
        const QDate date = start.addDays(day);
        if (weekday && weekdayOf(date) != *weekday)
            continue;
        const std::optional<QDateTime> moment = firstMoment(date, time, zone);
        if (!moment)
            continue;
        const Timestamp candidate = Timestamp::fromDateTime(*moment);
        // Strictly later, so passing a job's own run time gives the following run and not the same
        // one again.
        if (candidate > after)
            return candidate;
    }
    throw WorkspaceError(invalidSchedule);
}

QString ScheduledJob::timing() const
{
    // Weekday 1 is at index 0 of dayNames. Without a weekday from 1 to 7 the text is the daily
    // one, so hour 9 and minute 5 give "每天 09:05".
    const QString prefix = weekday && *weekday >= 1 && *weekday <= 7 ? dayNames.at(*weekday - 1) : QStringLiteral("每天");
    return prefix + QString::asprintf(" %02lld:%02lld", static_cast<long long>(hour), static_cast<long long>(minute));
}

QJsonObject ScheduledJob::toJson() const
{
    QJsonObject object;
    json::putId(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("prompt"), prompt);
    // An unset directory or lastRun leaves its key out, which fromJson() reads as unset again.
    if (directory)
        object.insert(QStringLiteral("directory"), directory->text());
    object.insert(QStringLiteral("hour"), hour);
    object.insert(QStringLiteral("minute"), minute);
    json::putOpt(object, QStringLiteral("weekday"), weekday);
    object.insert(QStringLiteral("enabled"), enabled);
    json::putOpt(object, QStringLiteral("followAccess"), followAccess);
    object.insert(QStringLiteral("nextRun"), nextRun.toJson());
    if (lastRun)
        object.insert(QStringLiteral("lastRun"), lastRun->toJson());
    return object;
}

ScheduledJob ScheduledJob::fromJson(const QJsonObject& object)
{
    ScheduledJob job;
    job.id = json::requireId(object, QStringLiteral("id"));
    job.title = json::requireString(object, QStringLiteral("title"));
    job.prompt = json::requireString(object, QStringLiteral("prompt"));
    if (const auto text = json::optString(object, QStringLiteral("directory"))) {
        // A directory that is present but does not parse fails the whole job instead of being
        // dropped, so the job cannot load without its folder unnoticed.
        const std::optional<StoredUrl> url = StoredUrl::parse(*text);
        if (!url)
            throw JsonDecodeError(QStringLiteral("not a URL"), QStringLiteral("directory"));
        job.directory = *url;
    }
    // No range is tested while loading; next() rejects an hour, minute or weekday out of bounds.
    job.hour = json::requireInt(object, QStringLiteral("hour"));
    job.minute = json::requireInt(object, QStringLiteral("minute"));
    job.weekday = json::optInt(object, QStringLiteral("weekday"));
    job.enabled = json::requireBool(object, QStringLiteral("enabled"));
    job.followAccess = json::optBool(object, QStringLiteral("followAccess"));
    // nextRun is required and taken as stored, not worked out again from the hour and minute.
    if (!object.contains(QStringLiteral("nextRun")))
        throw JsonDecodeError(QStringLiteral("missing"), QStringLiteral("nextRun"));
    job.nextRun = json::within(QStringLiteral("nextRun"), [&] { return Timestamp::fromJson(object.value(QStringLiteral("nextRun"))); });
    // A null lastRun counts as absent, while any other value must decode as a timestamp.
    if (object.contains(QStringLiteral("lastRun")) && !object.value(QStringLiteral("lastRun")).isNull())
        job.lastRun = json::within(QStringLiteral("lastRun"),
                                   [&] { return Timestamp::fromJson(object.value(QStringLiteral("lastRun"))); });
    return job;
}
