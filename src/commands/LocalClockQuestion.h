#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

// A question about today's date, the weekday or the time, answered from the
// computer's own clock.
struct LocalClockQuestion {
    enum class Subject { date, weekday, time, dateAndTime, dateAndWeekday };
    enum class Language { chinese, english };

    Subject subject = Subject::time;
    Language language = Language::chinese;

    bool operator==(const LocalClockQuestion&) const = default;

    // A whole-text question in Chinese (either script) or English, else nullopt.
    static std::optional<LocalClockQuestion> parse(const QString& text);
    // The answer in the question's language, Gregorian, in the given zone.
    QString answer(const QDateTime& moment, const QTimeZone& zone) const;
};
