#pragma once

#include <QDateTime>
#include <QString>

// The time label of a reply: the locale's own hour and minute, the hour
// always two digits and the day period (AM/PM) left out.
namespace ReplyTimeFormat {

// locale: a locale name (default: the current locale); zone: an IANA time
// zone id (default: the system's zone).
QString hourMinute(const QDateTime& when, const QString& locale = {}, const QString& zone = {});

}  // namespace ReplyTimeFormat
