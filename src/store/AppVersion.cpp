/*
 * Parses version numbers and turns the feed's JSON into an AppRelease. fromFeed is strict about
 * the version, which must pass AppVersion::parse, and reduces the notes to one short line. The
 * parsed numbers are what isOlderThan compares, piece by piece, so 1.9.0 is older than 1.10.0
 * although its text sorts after it.
 */
#include "store/AppVersion.h"

#include "base/Text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <stdexcept>

std::optional<AppVersion> AppVersion::parse(const QString& text)
{
    // Empty parts are kept so that "1.2." yields three pieces and is refused for its empty last
    // one.
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    AppVersion version{text, {}};
    QStringList canonical;
    for (const QString& piece : pieces) {
        // A sign is let through only at this step: "-5" falls to the test for negative numbers,
        // "+5" and "-0" to the comparison with the canonical text.
        qsizetype start = (piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-'))) ? 1 : 0;
        if (piece.size() <= start)
            return std::nullopt;
        // Only ASCII digits pass, so spaces and digits of other scripts never reach toLongLong.
        for (qsizetype i = start; i < piece.size(); ++i)
            if (piece.at(i) < QLatin1Char('0') || piece.at(i) > QLatin1Char('9'))
                return std::nullopt;
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok, 10);
        // ok is false for a number beyond the 64-bit range, which refuses the whole version.
        if (!ok || number < 0)
            return std::nullopt;
        version.parts.append(number);
        canonical.append(QString::number(number));
    }
    // Writing the numbers back exposes any other spelling: "1.02.3" becomes "1.2.3", differs from
    // the input and is refused.
    if (canonical.join(QLatin1Char('.')) != text)
        return std::nullopt;
    return version;
}

QString AppRelease::normalizedNotes(const QString& notes)
{
    // Words are gathered and joined again, so a run of separators gives one space and the ends are
    // trimmed: "a\r\n\tb " becomes "a b".
    QStringList words;
    QString word;
    for (const QChar c : notes) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    // Cut after joining, so the 300 count the single spaces, not the original white space.
    return text::graphemePrefix(words.join(QLatin1Char(' ')), 300);
}

AppRelease AppRelease::fromFeed(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("the update feed is not a JSON object");
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString())
        throw std::runtime_error("the update feed has no version text");
    const auto parsed = AppVersion::parse(version.toString());
    if (!parsed)
        throw std::runtime_error("the update feed's version cannot be parsed");
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    // Missing or null notes become an empty string below; a number or an object rejects the whole
    // feed.
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        throw std::runtime_error("the update feed's notes are not text");
    return AppRelease{*parsed, normalizedNotes(notes.toString())};
}
