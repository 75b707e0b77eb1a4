#pragma once

#include "schedule/ScheduledJob.h"

#include <QString>
#include <QTimeZone>

// The lines the job desk shows for a job.
namespace scheduletexts {

// The moment with abbreviated month, day, hour (with the locale's day
// period) and minute: "1月8日 09:00", "Jan 8, 9:00 AM". locale: an ICU name
// (default: the current locale).
QString dueDate(Timestamp moment, const QTimeZone& zone, const QString& locale = {});
// "每天 09:00  ·  下次 1月8日 09:00", or "…  ·  已暂停" for a paused job.
QString scheduleLine(const ScheduledJob& job, const QTimeZone& zone, const QString& locale = {});
// "权限 · 跟随当前模式" or "权限 · 请求批准".
QString accessLine(const ScheduledJob& job);

}  // namespace scheduletexts
