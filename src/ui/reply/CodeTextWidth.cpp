#include "ui/reply/CodeTextWidth.h"
#include "base/Text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QtMath>

namespace {

constexpr char16_t firstPrintable = 0x20;
constexpr char16_t lastPrintable = 0x7e;

bool printableAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < firstPrintable || c.unicode() > lastPrintable)
            return false;
    return true;
}

// The one advance of the font's printable ASCII, in 64ths of a pixel; 0
// when there is none.
qint64 countedAdvance(const QFont& font)
{
    const QFontMetricsF exact(font);
    const qreal advance = exact.horizontalAdvance(QStringLiteral("x"));
    const qint64 units = qRound64(advance * 64);
    if (units <= 0 || qreal(units) != advance * 64)
        return 0;
    // Every character alone, then a text holding every ordered pair once
    // (its Lyndon words in order): no kerning, ligature or fallback may
    // change the sum.
    constexpr int count = lastPrintable - firstPrintable + 1;
    QString pairs;
    pairs.reserve(count * count + 1);
    for (char16_t a = firstPrintable; a <= lastPrintable; ++a) {
        if (exact.horizontalAdvance(QString(QChar(a))) != advance)
            return 0;
        pairs.append(QChar(a));
        for (char16_t b = a + 1; b <= lastPrintable; ++b) {
            pairs.append(QChar(a));
            pairs.append(QChar(b));
        }
    }
    pairs.append(QChar(firstPrintable));
    if (exact.horizontalAdvance(pairs) * 64 != qreal(units) * qreal(pairs.size()))
        return 0;
    return units;
}

}  // namespace

CodeTextWidth::CodeTextWidth(const QFont& font) : m_metrics(font)
{
    static QHash<QString, qint64> advances;
    const QString key = font.key();
    const auto known = advances.constFind(key);
    m_advance = known != advances.cend() ? *known : *advances.insert(key, countedAdvance(font));
}

std::optional<qreal> CodeTextWidth::counted(const QString& text) const
{
    if (m_advance == 0 || !printableAscii(text))
        return std::nullopt;
    return qreal(m_advance * text.size()) / 64;
}

int CodeTextWidth::of(const QString& text) const
{
    if (m_advance == 0 || !printableAscii(text))
        return m_metrics.horizontalAdvance(text::clustersCapped(text));
    // As the shaped width is rounded: halves up.
    return int((m_advance * text.size() + 32) >> 6);
}
