/*
 * Does decimal arithmetic on digit strings, where the value is digits divided by ten to the power
 * of scale. Text and doubles both enter through parse, which sets the digits and scale the other
 * methods rely on. Formatting pads, rounds and trims the string without going back to binary.
 */
#include "ui/settings/DecimalAmount.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// Stops before the last digit, so "000" becomes "0" and not an empty string.
QString stripLeadingZeros(QString digits)
{
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

// Adds one to a string of decimal digits.
QString increment(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    // Reached only when each digit was 9: "99" has become "00" and returns as "100", one digit
    // longer.
    return QLatin1Char('1') + digits;
}

}  // namespace

std::optional<DecimalAmount> DecimalAmount::parse(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d+))?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    for (const QChar c : text)
        if (c.unicode() > 0x7F)  // \d also takes other scripts' digits
            return std::nullopt;
    DecimalAmount amount;
    amount.negative = !match.captured(1).isEmpty();
    const QString fraction = match.captured(3);
    // Integer and fraction are joined before stripping: "-0.050" gives digits "50" with scale 3.
    amount.digits = stripLeadingZeros(match.captured(2) + fraction);
    amount.scale = int(fraction.size());
    return amount;
}

std::optional<DecimalAmount> DecimalAmount::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The 'f' format never writes an exponent, which parse would reject.
    const QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    return parse(text);
}

bool DecimalAmount::isZero() const
{
    for (const QChar c : digits)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

bool DecimalAmount::belowOneCent() const
{
    // Padding guarantees an integer digit: 0.005 is "5" with scale 3, padded to "0005", so the
    // fraction starts with "00" and the result is true. For 0.01 it starts with "01", giving
    // false.
    const QString all = digits.rightJustified(scale + 1, QLatin1Char('0'));
    const QString integer = all.left(all.size() - scale);
    const QString fraction = all.right(scale).leftJustified(2, QLatin1Char('0'));
    return integer.count(QLatin1Char('0')) == integer.size() && fraction.left(2) == QStringLiteral("00");
}

QString DecimalAmount::format(int minFraction, int maxFraction) const
{
    QString all = digits.rightJustified(scale + 1, QLatin1Char('0'));
    int currentScale = scale;
    if (currentScale > maxFraction) {
        // The padding above leaves at least one digit in kept, so kept.back() is valid.
        const qsizetype keep = all.size() - (currentScale - maxFraction);
        QString kept = all.left(keep);
        const QString dropped = all.mid(keep);
        const QChar first = dropped[0];
        const bool restNonZero = dropped.mid(1).count(QLatin1Char('0')) != dropped.size() - 1;
        bool roundUp = false;
        if (first > QLatin1Char('5'))
            roundUp = true;
        else if (first == QLatin1Char('5'))
            roundUp = restNonZero || (kept.back().unicode() - '0') % 2 == 1;
        if (roundUp)
            kept = increment(kept);
        all = kept;
        currentScale = maxFraction;
    }
    all = all.rightJustified(currentScale + 1, QLatin1Char('0'));
    QString integer = stripLeadingZeros(all.left(all.size() - currentScale));
    QString fraction = all.right(currentScale);
    while (fraction.size() > minFraction && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    while (fraction.size() < minFraction)
        fraction.append(QLatin1Char('0'));
    // Tested after rounding, so -0.001 at two places prints without a minus sign.
    const bool zero = (integer + fraction).count(QLatin1Char('0')) == integer.size() + fraction.size();
    QString out = (negative && !zero) ? QStringLiteral("-") : QString();
    out += integer;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    return out;
}
