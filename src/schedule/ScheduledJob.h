#pragma once

#include "base/StoredUrl.h"
#include "base/Timestamp.h"

#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>
#include <optional>

// A prompt the app sends to the chosen model at a fixed local time, every day
// or on one weekday (1 = Sunday ... 7 = Saturday).
struct ScheduledJob {
    QUuid id = QUuid::createUuid();
    QString title;
    QString prompt;
    std::optional<StoredUrl> directory;  // the working folder of each run
    qint64 hour = 9;
    qint64 minute = 0;
    std::optional<qint64> weekday;  // absent: every day
    bool enabled = true;
    // true: runs use the access mode chosen when they start; else they ask for every action.
    std::optional<bool> followAccess;
    Timestamp nextRun = distantFuture();
    std::optional<Timestamp> lastRun;

    static inline const QStringList dayNames = {
        QStringLiteral("周日"), QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
        QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六")};
    static inline const QString invalidSchedule = QStringLiteral("请选择有效的日期和时间。");

    // 4001-01-01 00:00:00 UTC, the placeholder of a job never computed.
    static Timestamp distantFuture() { return {63113904000.0}; }

    // The first due moment strictly after `after` in zone. A wall time the
    // clock skips gives the end of the gap; a repeated one its first
    // occurrence. Throws WorkspaceError on a schedule out of range.
    Timestamp next(Timestamp after, const QTimeZone& zone) const;
    // "每天 09:00", "周一 18:05".
    QString timing() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static ScheduledJob fromJson(const QJsonObject& object);

    bool operator==(const ScheduledJob&) const = default;
};
