#include "base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace text {

namespace {

// One character break iterator per thread, created once and reset onto each text.
icu::BreakIterator* characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return iterator.get();
}

// Points the iterator at text without copying it.
icu::BreakIterator* iteratorOver(QStringView text, UText* storage)
{
    icu::BreakIterator* iterator = characterIterator();
    if (!iterator)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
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

}  // namespace

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    UText storage = UTEXT_INITIALIZER;
    icu::BreakIterator* iterator = iteratorOver(text, &storage);
    if (!iterator)
        return text.size();
    qsizetype count = 0;
    for (int32_t pos = iterator->next(); pos != icu::BreakIterator::DONE; pos = iterator->next())
        ++count;
    utext_close(&storage);
    return count;
}

qsizetype graphemeOffset(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    UText storage = UTEXT_INITIALIZER;
    icu::BreakIterator* iterator = iteratorOver(text, &storage);
    if (!iterator)
        return std::min(count, text.size());
    qsizetype offset = text.size();
    qsizetype seen = 0;
    for (int32_t pos = iterator->next(); pos != icu::BreakIterator::DONE; pos = iterator->next()) {
        if (++seen == count) {
            offset = pos;
            break;
        }
    }
    utext_close(&storage);
    return offset;
}

QString graphemePrefix(QStringView text, qsizetype count)
{
    return text.left(graphemeOffset(text, count)).toString();
}

QString graphemeSuffix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    UText storage = UTEXT_INITIALIZER;
    icu::BreakIterator* iterator = iteratorOver(text, &storage);
    if (!iterator)
        return text.right(count).toString();
    int32_t start = iterator->last();
    for (qsizetype seen = 0; seen < count; ++seen) {
        const int32_t pos = iterator->previous();
        if (pos == icu::BreakIterator::DONE)
            break;
        start = pos;
    }
    utext_close(&storage);
    return text.mid(start).toString();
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
    return trimmed(text).isEmpty();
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
    UText storage = UTEXT_INITIALIZER;
    icu::BreakIterator* iterator = iteratorOver(text, &storage);
    qsizetype bytes = 0;
    qsizetype cut = 0;
    if (iterator) {
        int32_t previous = 0;
        for (int32_t pos = iterator->next(); pos != icu::BreakIterator::DONE; pos = iterator->next()) {
            const qsizetype clusterBytes = utf8Size(text.mid(previous, pos - previous));
            if (bytes + clusterBytes > maxBytes)
                break;
            bytes += clusterBytes;
            cut = pos;
            previous = pos;
        }
        utext_close(&storage);
    }
    return text.left(cut).toString();
}

QString cutToUtf8Bytes(QStringView text, qsizetype maxBytes, QStringView marker)
{
    if (utf8Size(text) <= maxBytes)
        return text.toString();
    const qsizetype markerBytes = utf8Size(marker);
    const qsizetype room = maxBytes > markerBytes ? maxBytes - markerBytes : 0;
    return utf8Prefix(text, room) + marker.toString();
}

}  // namespace text
