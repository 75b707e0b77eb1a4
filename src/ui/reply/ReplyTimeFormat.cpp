#include "ui/reply/ReplyTimeFormat.h"

#include <QLocale>
#include <QTimeZone>

// From the toolkit's own copy of the locale data: formatting through ICU
// would map some megabytes of its data for the first shown reply.
namespace {

bool isSpace(QChar c)
{
    return c.isSpace() || c == QChar(0x202F) || c == QChar(0x00A0);
}

bool isDayPeriod(QChar c)
{
    return c == u'a' || c == u'A' || c == u'b' || c == u'B';
}

// In the locale's digits.
QString twoDigits(const QLocale& locale, int value)
{
    const QString digits = locale.toString(value);
    return value < 10 ? locale.zeroDigit() + digits : digits;
}

// A day period anywhere outside quotes: the locale counts hours in twelves.
bool twelveHours(const QString& format)
{
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && isDayPeriod(c))
            return true;
    }
    return false;
}

}  // namespace

namespace ReplyTimeFormat {

// The locale's short time format with its hour and minute fields written as
// two digits each, its day period and any other field (seconds) left out
// with the literal text just before it, and the rest of its literal text
// (quoted or not) kept, trimmed of spaces at both ends.
QString hourMinute(const QDateTime& when, const QString& locale, const QString& zone)
{
    const QLocale shown = locale.isEmpty() ? QLocale() : QLocale(locale);
    const QTimeZone timeZone(zone.toUtf8());
    const QTime time =
        (zone.isEmpty() || !timeZone.isValid() ? when.toLocalTime() : when.toTimeZone(timeZone)).time();
    const QString format = shown.timeFormat(QLocale::ShortFormat);
    const bool twelve = twelveHours(format);
    const int hour = time.hour();
    QString out;
    QString literal;  // since the last field: written before a kept one, dropped with a left-out one
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                literal += c;  // '' stands for a quote
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || !c.isLetter()) {
            literal += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        QString field;
        if (c == u'h')
            field = twoDigits(shown, twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour);
        else if (c == u'H')
            field = twoDigits(shown, hour);
        else if (c == u'K')
            field = twoDigits(shown, hour % 12);
        else if (c == u'k')
            field = twoDigits(shown, hour == 0 ? 24 : hour);
        else if (c == u'm')
            field = twoDigits(shown, time.minute());
        if (!field.isEmpty())
            out += literal + field;
        literal.clear();
        i += run;
    }
    out += literal;
    qsizetype start = 0;
    qsizetype end = out.size();
    while (start < end && isSpace(out[start]))
        ++start;
    while (end > start && isSpace(out[end - 1]))
        --end;
    return out.mid(start, end - start);
}

}  // namespace ReplyTimeFormat
