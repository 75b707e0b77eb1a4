/*
 * Turns streamed reasoning into a short headline and tracks code fences as that text grows. title
 * takes the tail of the text, splits it at triple backticks and walks the pieces from the end,
 * flipping between inside and outside a fence. Sentences outside a fence are tested newest first
 * against a length range and two patterns, and the first that passes is shown. The fence state at
 * the end comes from the caller or from a fresh FenceCursor run over the whole text. A FenceCursor
 * resumes at its byte count, so it must be given the same text, grown, from call to call.
 */
#include "trace/LiveThoughtHeadline.h"

#include "base/IcuRegex.h"
#include "base/Text.h"

#include <QStringList>

#include <unicode/uchar.h>

namespace LiveThoughtHeadline {

namespace {

// Summing this over all units gives the encoded size: é counts 2, 中 counts 3, and an emoji pair 4
// + 0.
qint64 utf8Width(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return 4;  // the pair's low half then counts 0
    if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate())
        return 0;
    return 3;
}

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isTrim(char32_t c)
{
    switch (c) {
    case u'#': case u'*': case u'_': case u'~': case u'-': case u' ': case u'>': case 0x2022: case u'\t':
        return true;
    default:
        return !isLineBreak(c) && u_isUWhiteSpace(UChar32(c));
    }
}

bool isSeparator(char32_t c)
{
    static const QString marks = QStringLiteral("。！？!?；;.");
    return isLineBreak(c) || (c < 0x10000 && marks.contains(QChar(char16_t(c))));
}

QString trimmedSentence(QStringView sentence)
{
    qsizetype begin = 0;
    qsizetype end = sentence.size();
    while (begin < end && isTrim(sentence[begin].unicode()))
        ++begin;
    while (end > begin && isTrim(sentence[end - 1].unicode()))
        --end;
    QString out = sentence.mid(begin, end - begin).toString();
    out.remove(QStringLiteral("**"));
    out.remove(QStringLiteral("__"));
    return out;
}

// The text after the last separator is kept too, so a sentence still being written can become the
// headline.
QStringList sentences(QStringView piece)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (isSeparator(piece[i].unicode())) {
            out.append(piece.mid(start, i - start).toString());
            start = i + 1;
        }
    }
    out.append(piece.mid(start).toString());
    return out;
}

// The word boundaries keep sin from matching inside "single".
const IcuRegex& technical()
{
    static const IcuRegex compiled(
        QStringLiteral("[=<>{}\\\\$`]|\\b(?:atan2?|sin|cos|tan|sqrt|function|const|let|var|return)\\b"),
        IcuRegex::CaseInsensitive);
    return compiled;
}

const IcuRegex& prose()
{
    static const IcuRegex compiled(QStringLiteral("[\\p{Han}]{2}|[A-Za-z]{2,}\\s+[A-Za-z]{2,}"));
    return compiled;
}

}  // namespace

void FenceCursor::consume(const QString& text)
{
    // Find where the scanned bytes end in this text.
    qsizetype unit = 0;
    qint64 bytes = 0;
    // The saved unit offset holds only for the byte count it was stored with; otherwise the offset
    // is measured again from the start.
    if (m_unitsFor == consumed && m_units <= text.size()) {
        unit = m_units;
        bytes = consumed;
    } else {
        while (unit < text.size() && bytes < consumed)
            bytes += utf8Width(text, unit++);
    }
    if (bytes < consumed) {
        consumed = 0;
        ticks = 0;
        inside = false;
        unit = 0;
        bytes = 0;
    }
    for (; unit < text.size(); ++unit) {
        bytes += utf8Width(text, unit);
        if (text[unit] == u'`') {
            // The third backtick flips the state and starts a new run, so four in a row leave
            // ticks at 1. This is the same left-to-right grouping that split applies in title.
            if (ticks == 2) {
                inside = !inside;
                ticks = 0;
            } else {
                ++ticks;
            }
        } else if (utf8Width(text, unit) > 0) {
            ticks = 0;
        }
    }
    consumed = bytes;
    m_units = unit;
    m_unitsFor = consumed;
}

QString title(const QString& reasoning, std::optional<bool> endsInsideFence)
{
    QString tail = text::graphemeSuffix(reasoning, 1024);
    const bool cut = tail.size() < reasoning.size();
    if (cut) {
        // The cut may fall inside a run of backticks, and the rest of that run would shift where
        // the tail is split.
        qsizetype ticks = 0;
        while (ticks < tail.size() && tail[ticks] == u'`')
            ++ticks;
        tail.remove(0, ticks);
    }
    if (!endsInsideFence) {
        FenceCursor cursor;
        cursor.consume(reasoning);
        endsInsideFence = cursor.inside;
    }
    const QStringList pieces = tail.split(QStringLiteral("```"));
    bool inside = *endsInsideFence;
    // With three pieces and an end outside a fence, pieces 2 and 0 are read and piece 1 is skipped
    // as code.
    for (qsizetype p = pieces.size() - 1; p >= 0; --p, inside = !inside) {
        if (inside)
            continue;
        const QStringList parts = sentences(pieces[p]);
        for (qsizetype s = parts.size() - 1; s >= 0; --s) {
            // The first sentence of a cut tail may lack its beginning.
            if (cut && p == 0 && s == 0)
                continue;
            const QString sentence = trimmedSentence(parts[s]);
            const qsizetype length = text::graphemeCount(sentence);
            if (length < 5 || length > 28 || technical().contains(sentence))
                continue;
            if (prose().contains(sentence))
                return QStringLiteral("正在构思 \u00B7 ") + sentence;
        }
    }
    return QStringLiteral("正在思考");
}

}  // namespace LiveThoughtHeadline
