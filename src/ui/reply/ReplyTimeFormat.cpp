#include "ui/reply/ReplyTimeFormat.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

icu::Locale icuLocale(const QString& name)
{
    return icu::Locale(name.isEmpty() ? QLocale().name().toUtf8().constData() : name.toUtf8().constData());
}

QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

bool isSpace(QChar c)
{
    return c.isSpace() || c == QChar(0x202F) || c == QChar(0x00A0);
}

QString generatedPattern(const QString& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status))
        return QStringLiteral("HH:mm");
    const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(u"jmm"), status);
    if (U_FAILURE(status))
        return QStringLiteral("HH:mm");
    // Drop the day period fields, make the hour two digits; quoted literal
    // text is kept as written.
    const QString source = fromIcu(best);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < source.size();) {
        const QChar c = source[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (!quoted && i + run < source.size() && source[i + run] == c)
            ++run;
        if (!quoted && (c == u'a' || c == u'b' || c == u'B')) {
            i += run;
            continue;
        }
        if (!quoted && (c == u'h' || c == u'H' || c == u'k' || c == u'K'))
            out += QString(2, c);
        else
            out += source.mid(i, run);
        i += run;
    }
    qsizetype start = 0;
    qsizetype end = out.size();
    while (start < end && isSpace(out[start]))
        ++start;
    while (end > start && isSpace(out[end - 1]))
        --end;
    return out.mid(start, end - start);
}

}  // namespace

namespace ReplyTimeFormat {

QString pattern(const QString& locale)
{
    // Made once per locale: the generator's data takes far longer to load
    // than a reply row to build.
    static QMutex lock;
    static QHash<QString, QString> made;
    const QString key = locale.isEmpty() ? QLocale().name() : locale;
    {
        QMutexLocker guard(&lock);
        const auto found = made.constFind(key);
        if (found != made.constEnd())
            return found.value();
    }
    const QString result = generatedPattern(key);
    QMutexLocker guard(&lock);
    made.insert(key, result);
    return result;
}

QString hourMinute(const QDateTime& when, const QString& locale, const QString& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(toIcu(pattern(locale)), icuLocale(locale), status);
    if (U_FAILURE(status))
        return when.toLocalTime().toString(QStringLiteral("HH:mm"));
    if (!zone.isEmpty())
        format.adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(zone)));
    icu::UnicodeString out;
    format.format(UDate(when.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

}  // namespace ReplyTimeFormat
