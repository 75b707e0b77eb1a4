/*
 * Recognises questions about the current date, weekday or time in Chinese or English, and words
 * the answer for a given moment and time zone. parse tidies the text and tests it against the
 * Chinese entries, then the English ones; the entry that matches fixes subject and language.
 * answer uses that pair to choose an ICU date pattern, so a new subject needs both an entry here
 * and a case in pattern.
 */
#include "commands/LocalClockQuestion.h"

#include "base/IcuRegex.h"
#include "base/Text.h"

#include <QList>
#include <QRegularExpression>
#include <memory>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

using Subject = LocalClockQuestion::Subject;

// Ends with an open group that parse closes after the entry's pattern. The entries have
// alternatives at their top level, and without the group \A and \z would bind only to the first
// and the last of them.
const QString chinesePrefix = QStringLiteral(
    "(?:请问|請問|请|請|请你|請你|你能|你可以|麻烦你?|麻煩你?|能不能|可以|帮我|幫我)*"
    "(?:告诉我|告訴我|看一下|看看|查一下|查查|查询|查詢|查看)?[，,:：]?(?:");
const QString chineseSuffix = QStringLiteral("(?:了|呀|啊|呢|吗|嗎|来着|來著)?");
// The last group is left open here as well; englishSuffix begins with the bracket that closes it.
const QString englishPrefix =
    QStringLiteral("(?:please )?(?:(?:(?:can|could|would) you )?(?:tell|show|give) me (?:please )?)?(?:");
const QString englishSuffix = QStringLiteral(")(?:,? please)?");

struct Entry {
    Subject subject;
    QString pattern;
};

const QList<Entry>& chineseEntries()
{
    static const QList<Entry> entries{
        {Subject::dateAndTime, QStringLiteral("(?:今天的?|现在的?|当前的?|本机的?)?(?:日期和时间|时间和日期)")},
        {Subject::dateAndWeekday,
         QStringLiteral("(?:今天|现在)是?(?:[几幾]月[几幾][号號日]|[几幾][号號日])[，,、？?]?(?:周|週|礼拜|禮拜|星期)[几幾]")},
        {Subject::date, QStringLiteral("(?:今[天日]|今[儿兒]个?|现在|現在)是?(?:[几幾]月[几幾][号號日]|[几幾][号號日]|什么日期|甚麼日期|"
                                       "哪天|哪一[天日])|(?:今天|今日|当前|目前|本地|本机|本機)(?:的)?日期")},
        {Subject::weekday, QStringLiteral("(?:今天|今日|今[儿兒]个?|现在|現在)是?(?:周|週|礼拜|禮拜|星期)[几幾]")},
        {Subject::time, QStringLiteral("(?:现在|現在|目前|当前|此刻|这会儿|這會兒)是?(?:[几幾][点點](?:[钟鐘]|[几幾]分)?|什么时间|"
                                       "甚麼時間|什么时刻|甚麼時刻)|(?:现在|現在|当前|本地|本机|本機)(?:的)?(?:时间|時間)|"
                                       "[几幾][点點][钟鐘]?了")},
    };
    return entries;
}

// Written for text in lower case with single spaces and straight apostrophes, the form parse
// produces before testing these.
const QList<Entry>& englishEntries()
{
    static const QList<Entry> entries{
        {Subject::dateAndTime, QStringLiteral("(?:the )?(?:current |local )?(?:date and time|time and date)(?: now)?")},
        {Subject::date, QStringLiteral("(?:what(?:'s| is) (?:the date(?: today| right now| now)?|today's date)|today's date|"
                                       "(?:the )?(?:current|local) date|the date(?: today)?|date today|"
                                       "what the date is(?: today)?)")},
        {Subject::weekday,
         QStringLiteral("(?:what(?:'s| is) the day of the week(?: today)?|what (?:day|day of the week) (?:is it|it is)"
                        "(?: today)?|what (?:day|day of the week) is today|which day of the week is it(?: today)?|"
                        "today's weekday)")},
        {Subject::time, QStringLiteral("(?:what(?:'s| is) (?:the time|the local time|the current time)(?: right now| now)?|"
                                       "what time (?:is it|it is)(?: right now| now)?|(?:the )?(?:current|local) time|"
                                       "the time|time now)")},
    };
    return entries;
}

// A pattern that yields no regex counts as not found.
bool searches(const QString& pattern, const QString& text)
{
    const IcuRegex* regex = IcuRegex::cached(pattern);
    return regex && regex->contains(text);
}

// Takes marks and spaces off both ends in any mixture, so "几点了 ？ " becomes "几点了".
QString trimmed(const QString& text)
{
    static const QString marks = QStringLiteral("。！？!?．.");
    QString out = text.trimmed();
    qsizetype start = 0;
    qsizetype end = out.size();
    while (start < end && (marks.contains(out[start]) || out[start].isSpace()))
        ++start;
    while (end > start && (marks.contains(out[end - 1]) || out[end - 1].isSpace()))
        --end;
    return out.mid(start, end - start);
}

// ICU date patterns: text in single quotes is literal and bare letters are fields. HH is the
// 24-hour clock and h with a the 12-hour one, so 15:07 reads "现在是 15:07。" in Chinese and "It is
// 3:07 PM." in English.
QString pattern(Subject subject, LocalClockQuestion::Language language)
{
    const bool chinese = language == LocalClockQuestion::Language::chinese;
    switch (subject) {
    case Subject::date:
        return chinese ? QStringLiteral("'今天是' yyyy'年'M'月'd'日。'") : QStringLiteral("'Today is' MMMM d, yyyy'.'");
    case Subject::weekday:
        return chinese ? QStringLiteral("'今天是' EEEE'。'") : QStringLiteral("'Today is' EEEE'.'");
    case Subject::time:
        return chinese ? QStringLiteral("'现在是' HH:mm'。'") : QStringLiteral("'It is' h:mm a'.'");
    case Subject::dateAndTime:
        return chinese ? QStringLiteral("'现在是' yyyy'年'M'月'd'日' HH:mm'。'")
                       : QStringLiteral("MMMM d, yyyy 'at' h:mm a'.'");
    case Subject::dateAndWeekday:
        return chinese ? QStringLiteral("'今天是' yyyy'年'M'月'd'日，'EEEE'。'")
                       : QStringLiteral("'Today is' EEEE, MMMM d, yyyy'.'");
    }
    return {};
}

icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

}  // namespace

std::optional<LocalClockQuestion> LocalClockQuestion::parse(const QString& text)
{
    const QString question = trimmed(text);
    if (question.isEmpty() || text::longerThan(question, 90))
        return std::nullopt;

    // Chinese is tested with all white space removed, so "现在 几点 了" equals "现在几点了". There the time
    // entry takes "现在几点" and the suffix takes "了".
    QString compact;
    for (const QChar c : question)
        if (!c.isSpace())
            compact.append(c);
    for (const Entry& entry : chineseEntries())
        if (searches(QStringLiteral("\\A") + chinesePrefix + entry.pattern + QStringLiteral(")") + chineseSuffix
                         + QStringLiteral("\\z"),
                     compact))
            return LocalClockQuestion{entry.subject, Language::chinese};

    QString lowered = question.toLower();
    // A typographic apostrophe becomes a straight one, or "what’s the time" would miss the
    // patterns. Runs of white space then shrink to one space, since English needs its word breaks.
    lowered.replace(QChar(0x2019), QLatin1Char('\''));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QString english = lowered.split(spaces, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    // "Could you tell me what time it is, please?" arrives without its question mark and in lower
    // case; the prefix takes "could you tell me ", the time entry "what time it is", and the
    // suffix ", please".
    for (const Entry& entry : englishEntries())
        if (searches(QStringLiteral("\\A") + englishPrefix + entry.pattern + englishSuffix + QStringLiteral("\\z"),
                     english))
            return LocalClockQuestion{entry.subject, Language::english};
    return std::nullopt;
}

QString LocalClockQuestion::answer(const QDateTime& moment, const QTimeZone& zone) const
{
    // The locale supplies month and weekday names in the language of the question, and the
    // calendar is fixed to Gregorian.
    const char* localeName = language == Language::chinese ? "zh_CN@calendar=gregorian" : "en_US@calendar=gregorian";
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(toIcu(pattern(subject, language)), icu::Locale(localeName), status);
    // If ICU cannot set up the format, the moment is still given, as an ISO date and time in the
    // same zone.
    if (U_FAILURE(status))
        return moment.toTimeZone(zone).toString(Qt::ISODate);
    // Needed before formatting, as a new format uses the default zone of the process. The format
    // takes ownership of the zone object, so it is not deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone.id()))));
    icu::UnicodeString out;
    format.format(UDate(double(moment.toMSecsSinceEpoch())), out);
    // Both string types hold UTF-16, so the units are copied as they are. The length is passed
    // because the ICU buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}
