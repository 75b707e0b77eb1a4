/*
 * Counts, cuts and caps text by user-perceived characters and by UTF-8 size. Most of the cutting
 * rests on forEachClusterEnd, which reports where each character ends and stops when its visitor
 * returns false; the offsets it gives are UTF-16 units of the text passed in. ICU is asked only
 * about stretches that simple tests cannot settle, through iterators kept per thread and pointed
 * at a new text for each use. The functions that cap or break long runs first scan cheaply and
 * return the text as it is when nothing in it can be too long.
 */
#include "base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace text {

namespace {

// One character break iterator per thread, created once and reset onto each text.
icu::BreakIterator* characterIterator()
{
    // An iterator holds its text and position, so threads cannot share one. If creation fails, the
    // null is kept for the life of the thread and callers take their fallback.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return iterator.get();
}

// One line break iterator per thread, like the character one.
icu::BreakIterator* lineIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return iterator.get();
}

// Points the iterator at text without copying it.
icu::BreakIterator* iteratorOver(QStringView text, UText* storage, icu::BreakIterator* iterator = characterIterator())
{
    if (!iterator)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // The text is not copied, so it must stay alive and unchanged while the iterator walks it. The
    // caller closes storage, also when null is returned.
    utext_openUChars(storage, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    if (U_FAILURE(status))
        return nullptr;
    iterator->setText(storage, status);
    return U_FAILURE(status) ? nullptr : iterator;
}

bool isWhite(char32_t c)
{
    return u_isUWhiteSpace(UChar32(c)) || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85;
}

qsizetype utf8Width(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Characters between which a cluster boundary always falls: printable ASCII,
// CJK ideographs, CJK punctuation before the tone marks, and full-width forms.
// None of them is Extend, ZWJ, SpacingMark, Prepend, a regional indicator or Hangul.
bool isSimple(char16_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x3029)
        || (c >= 0xFF01 && c <= 0xFF5E);
}

// Calls visit(end) for the end offset of each user-perceived character in
// order until it returns false. Text is cut at sure boundaries first, so only
// the complex stretches go through ICU.
template <typename Visit>
void forEachClusterEnd(QStringView text, Visit visit)
{
    // With "ab", "e" and a combining accent, "a" and "b" are reported at 1 and 2 without ICU. The
    // accent is not simple, so "e" and the accent form one stretch of two units, for which ICU
    // reports the single end 4.
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        // A stretch ends at the next sure boundary after start.
        qsizetype end = start + 1;
        while (end < n && !(isSimple(text[end - 1].unicode()) && isSimple(text[end].unicode())))
            ++end;
        if (end - start == 1 && !(text[start].isHighSurrogate())) {
            if (!visit(end))
                return;
        } else {
            UText storage = UTEXT_INITIALIZER;
            const QStringView stretch = text.mid(start, end - start);
            icu::BreakIterator* iterator = iteratorOver(stretch, &storage);
            bool go = true;
            if (iterator) {
                // Positions count from the start of the stretch, so start is added to give offsets
                // in the whole text.
                for (int32_t pos = iterator->next(); go && pos != icu::BreakIterator::DONE; pos = iterator->next())
                    go = visit(start + pos);
            } else {
                // Without an iterator each UTF-16 unit passes for a character, so callers still
                // reach the end of the text.
                for (qsizetype i = start + 1; go && i <= end; ++i)
                    go = visit(i);
            }
            utext_close(&storage);
            if (!go)
                return;
        }
        start = end;
    }
}

}  // namespace

qsizetype graphemeCount(QStringView text)
{
    qsizetype count = 0;
    forEachClusterEnd(text, [&](qsizetype) {
        ++count;
        return true;
    });
    return count;
}

bool longerThan(QStringView text, qsizetype count)
{
    // A character takes at least one unit, so a text of count units or fewer cannot hold more than
    // count characters, and no walk is needed.
    if (text.size() <= count)
        return false;
    return graphemeOffset(text, count) < text.size();
}

qsizetype graphemeOffset(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    // A cluster is at least one unit: a text no longer than count is whole.
    if (text.size() <= count)
        return text.size();
    // This value stands when the walk ends before count characters were seen.
    qsizetype offset = text.size();
    qsizetype seen = 0;
    forEachClusterEnd(text, [&](qsizetype end) {
        if (++seen < count)
            return true;
        offset = end;
        return false;
    });
    return offset;
}

QString graphemePrefix(QStringView text, qsizetype count)
{
    return text.left(graphemeOffset(text, count)).toString();
}

QString shortened(QStringView text, qsizetype count)
{
    // The ellipsis comes on top of the count: "abcdef" shortened to 3 gives "abc…", four
    // characters.
    const qsizetype end = graphemeOffset(text, count);
    return end < text.size() ? text.left(end).toString() + QStringLiteral("…") : text.toString();
}

QString graphemeSuffix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    // No cluster crosses a sure boundary: the tail from one is counted alone,
    // from further back each time until it holds count clusters.
    for (qsizetype window = 4 * count + 64; window < text.size(); window *= 2) {
        // For count 10 the first window is 104 units. The start then moves back to a sure
        // boundary, since a tail starting inside a character would be counted wrongly.
        qsizetype from = text.size() - window;
        while (from > 0 && !(isSimple(text[from - 1].unicode()) && isSimple(text[from].unicode())))
            --from;
        // The tail would be the whole text, which the code after the loop counts.
        if (from == 0)
            break;
        const QStringView tail = text.mid(from);
        const qsizetype total = graphemeCount(tail);
        // The tail holds total characters, so skipping the first total - count of them leaves the
        // last count.
        if (total >= count)
            return tail.mid(graphemeOffset(tail, total - count)).toString();
        // Moving back may have made the tail longer than the window. Doubling from the tail's real
        // size makes the next round start further back than this one.
        window = std::max(window, tail.size());
    }
    const qsizetype total = graphemeCount(text);
    if (count >= total)
        return text.toString();
    return text.mid(graphemeOffset(text, total - count)).toString();
}

bool isWhiteSpace(char32_t c)
{
    return isWhite(c);
}

QString trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        char32_t c = text[begin].unicode();
        qsizetype width = 1;
        if (text[begin].isHighSurrogate() && begin + 1 < end && text[begin + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[begin], text[begin + 1]);
            width = 2;
        }
        if (!isWhite(c))
            break;
        begin += width;
    }
    while (end > begin) {
        char32_t c = text[end - 1].unicode();
        qsizetype width = 1;
        // The bound on begin keeps the pair inside what the first loop left, so no unit already
        // trimmed is read again.
        if (text[end - 1].isLowSurrogate() && end - 2 >= begin && text[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
            width = 2;
        }
        if (!isWhite(c))
            break;
        end -= width;
    }
    return text.mid(begin, end - begin).toString();
}

bool isBlank(QStringView text)
{
    // The leading white space reaching the end, without copying the text.
    for (qsizetype at = 0; at < text.size(); ++at) {
        char32_t c = text[at].unicode();
        if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[at], text[at + 1]);
            ++at;
        }
        if (!isWhite(c))
            return false;
    }
    return true;
}

qsizetype utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += utf8Width(c.unicode());  // a lone surrogate becomes U+FFFD: 3 bytes
        }
    }
    return bytes;
}

QString utf8Prefix(QStringView text, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (utf8Size(text) <= maxBytes)
        return text.toString();
    qsizetype bytes = 0;
    qsizetype cut = 0;
    forEachClusterEnd(text, [&](qsizetype end) {
        const qsizetype clusterBytes = utf8Size(text.mid(cut, end - cut));
        // The walk stops at the first character that does not fit, even if a later one would, so
        // the result stays a prefix. With maxBytes 4, "aéé" with one-unit accented letters takes 1
        // + 2 bytes and stops before 5, giving "aé".
        if (bytes + clusterBytes > maxBytes)
            return false;
        bytes += clusterBytes;
        cut = end;
        return true;
    });
    return text.left(cut).toString();
}

QString cutToUtf8Bytes(QStringView text, qsizetype maxBytes, QStringView marker)
{
    if (utf8Size(text) <= maxBytes)
        return text.toString();
    const qsizetype markerBytes = utf8Size(marker);
    // A limit of 10 bytes and the three-byte marker "…" leave 7 for the text. When the marker
    // fills or exceeds the limit, no text is kept and the marker stands alone, uncut.
    const qsizetype room = maxBytes > markerBytes ? maxBytes - markerBytes : 0;
    return utf8Prefix(text, room) + marker.toString();
}

QString clustersCapped(const QString& text, qsizetype longest)
{
    // Only a run of longest marks, joiners or surrogates can be inside so long a character.
    qsizetype run = 0;
    bool suspect = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool jamo = (u >= 0x1100 && u <= 0x11FF) || (u >= 0xA960 && u <= 0xA97F) || (u >= 0xD7B0 && u <= 0xD7FF);
        // Any other kind of character sets the run back to 0, so ordinary text passes this scan
        // without a search for cluster boundaries.
        run = c.isMark() || c.isSurrogate() || jamo || c.category() == QChar::Other_Format ? run + 1 : 0;
        if (run >= longest) {
            suspect = true;
            break;
        }
    }
    if (!suspect)
        return text;
    // The changes go into a copy, so the walk below keeps finding the boundaries of the unchanged
    // text.
    QString capped = text;
    qsizetype start = 0;
    forEachClusterEnd(text, [&](qsizetype end) {
        // With longest 64, a letter under 99 marks spans 100 units: units 0 to 63 stay and 64 to
        // 99 become zero-width spaces.
        qsizetype from = start + longest;
        if (end > from) {
            // Starting on the second half of a surrogate pair would leave the first half alone, so
            // the whole pair is replaced.
            if (capped[from].isLowSurrogate())
                --from;
            for (qsizetype i = from; i < end; ++i)
                capped[i] = QChar(0x200B);
        }
        start = end;
        return true;
    });
    return capped;
}

QString measurable(const QString& text, Qt::TextElideMode mode, qsizetype longest)
{
    if (text.size() <= longest)
        return clustersCapped(text);
    // Both helpers drop a surrogate whose partner falls on the other side of the cut, so a piece
    // may be one unit shorter than asked.
    auto start = [&](qsizetype n) { return text.left(text[n - 1].isHighSurrogate() ? n - 1 : n); };
    auto end = [&](qsizetype n) {
        const qsizetype from = text.size() - n;
        return text.mid(text[from].isLowSurrogate() ? from + 1 : from);
    };
    const QChar ellipsis(0x2026);
    // With the default of 1024, the middle mode keeps 512 units from each end. ElideRight and
    // ElideNone both keep the start.
    switch (mode) {
    case Qt::ElideLeft: return clustersCapped(ellipsis + end(longest));
    case Qt::ElideMiddle: return clustersCapped(start(longest / 2) + ellipsis + end(longest / 2));
    default: return clustersCapped(start(longest) + ellipsis);
    }
}

QString longWordsBreakable(const QString& text, qsizetype longest)
{
    // Only a stretch of more than longest units without white space can hold such a word.
    qsizetype run = 0;
    bool suspect = false;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longest) {
            suspect = true;
            break;
        }
    }
    if (!suspect)
        return text;
    UText storage = UTEXT_INITIALIZER;
    // The line iterator has to be a separate one: the walk over clusters inside the loop points
    // the character iterator at other text while this one is still in use.
    icu::BreakIterator* iterator = iteratorOver(text, &storage, lineIterator());
    if (!iterator) {
        utext_close(&storage);
        return text;
    }
    QString broken;
    // Room for one added space per longest units, which is enough because a character is never
    // shorter than a unit.
    broken.reserve(text.size() + text.size() / longest + 1);
    qsizetype start = 0;
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        const QStringView word = QStringView(text).mid(start, end - start);
        qsizetype from = 0;
        qsizetype count = 0;
        if (word.size() > longest) {
            forEachClusterEnd(word, [&](qsizetype at) {
                // With longest 40, a word of 100 letters gets a space after 40 and 80, and the
                // last 20 follow below. None is added at the end of the word, where a line may
                // break already.
                if (++count == longest && at < word.size()) {
                    broken += word.mid(from, at - from);
                    broken += QChar(0x200B);
                    from = at;
                    count = 0;
                }
                return true;
            });
        }
        broken += word.mid(from);
        start = end;
    }
    utext_close(&storage);
    return broken;
}

}  // namespace text
