/*
 * Composes the display lines for a scheduled job. dueDate() formats a moment through ICU, with
 * simpler patterns to fall back on, and scheduleLine() joins its result to the job's own timing
 * text.
 */
#include "schedule/ScheduleTexts.h"

#include <QLocale>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

QString fromIcu(const icu::UnicodeString& s)
{
    // The length is passed along because ICU's buffer need not end in a null character.
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

}  // namespace

namespace scheduletexts {

QString dueDate(Timestamp moment, const QTimeZone& zone, const QString& locale)
{
    const icu::Locale where((locale.isEmpty() ? QLocale().name() : locale).toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(where, status));
    // In the skeleton, "j" stands for the locale's preferred hour form, so ICU chooses between 12
    // and 24 hours and orders the fields.
    icu::UnicodeString pattern = U_SUCCESS(status) ? generator->getBestPattern(icu::UnicodeString(u"MMMdjmm"), status)
                                                   : icu::UnicodeString();
    if (U_FAILURE(status) || pattern.isEmpty()) {
        // The status must be cleared first, as ICU calls do nothing when handed a failed one.
        status = U_ZERO_ERROR;
        pattern = icu::UnicodeString(u"MMM d HH:mm");
    }
    icu::SimpleDateFormat format(pattern, where, status);
    if (U_FAILURE(status))
        return moment.toDateTime().toTimeZone(zone).toString(QStringLiteral("M/d HH:mm"));
    // The formatter takes ownership of the new time zone object, so it is not deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone.id()))));
    icu::UnicodeString out;
    // ICU counts dates in milliseconds since 1970, hence the factor of 1000.
    format.format(UDate(moment.unixSeconds() * 1000.0), out);
    return fromIcu(out);
}

QString scheduleLine(const ScheduledJob& job, const QTimeZone& zone, const QString& locale)
{
    if (!job.enabled)
        return job.timing() + QStringLiteral("  ·  已暂停");
    return job.timing() + QStringLiteral("  ·  下次 ") + dueDate(job.nextRun, zone, locale);
}

QString accessLine(const ScheduledJob& job)
{
    // An unset followAccess reads as false and shows the approval text.
    return job.followAccess.value_or(false) ? QStringLiteral("权限 · 跟随当前模式") : QStringLiteral("权限 · 请求批准");
}

}  // namespace scheduletexts
