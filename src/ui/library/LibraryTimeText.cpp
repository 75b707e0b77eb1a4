/*
 * Turns instants into short texts through ICU, as a medium date or as a distance from now. Both
 * ways resolve the locale alike and end in fromIcu. Relative text falls back to the date when ICU
 * reports an error, and the date to Qt's short format when ICU makes no formatter.
 */
#include "ui/library/LibraryTimeText.h"

#include <QLocale>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/reldatefmt.h>

namespace librarytimetext {

namespace {

icu::Locale icuLocale(const QString& name)
{
    return icu::Locale(name.isEmpty() ? QLocale().name().toUtf8().constData() : name.toUtf8().constData());
}

// Both types hold UTF-16 units, so the buffer is taken as it is; QString copies it, so s may go
// afterwards.
QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

}  // namespace

QString date(const QDateTime& when, const QString& locale)
{
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale(locale)));
    if (!format)
        return QLocale().toString(when.toLocalTime().date(), QLocale::ShortFormat);
    icu::UnicodeString out;
    format->format(UDate(double(when.toMSecsSinceEpoch())), out);
    return fromIcu(out);
}

QString relative(const QDateTime& when, const QDateTime& now, const QString& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icuLocale(locale), status);
    if (U_FAILURE(status))
        return date(when, locale);
    const double seconds = double(when.msecsTo(now)) / 1000.0;
    double amount = seconds;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    if (seconds >= 86400 * 30) {
        amount = seconds / (86400 * 30);
        unit = UDAT_REL_UNIT_MONTH;
    } else if (seconds >= 86400) {
        amount = seconds / 86400;
        unit = UDAT_REL_UNIT_DAY;
    } else if (seconds >= 3600) {
        amount = seconds / 3600;
        unit = UDAT_REL_UNIT_HOUR;
    } else if (seconds >= 60) {
        amount = seconds / 60;
        unit = UDAT_REL_UNIT_MINUTE;
    }
    icu::UnicodeString out;
    // The cast drops the fraction and the minus marks the past: 90 seconds is 1.5 minutes, becomes
    // 1, and is passed as -1 minute.
    formatter.formatNumeric(-double(qint64(amount)), unit, out, status);
    if (U_FAILURE(status))
        return date(when, locale);
    return fromIcu(out);
}

}  // namespace librarytimetext
