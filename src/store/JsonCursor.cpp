/*
 * Checks and decodes JSON text in place, moving one position forward and turning a flag off at the
 * first thing it won't take. Callers open a container, then alternate between asking for the next
 * key or element and reading or skipping the value there. String readers find the closing quote
 * first and then decode the inside in one pass through per-thread buffers. Whole objects and
 * arrays are first walked by the skipping code to find their end, and that slice is then parsed by
 * Qt. A separate scan at the bottom finds a value's end by quotes and brackets alone, without a
 * cursor.
 */
#include "store/JsonCursor.h"

#include "base/HexDigit.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The closing quote of the string whose first byte is p: the first quote not
// escaped by an odd run of backslashes. nullptr when there is none.
const char* closingQuote(const char* p, const char* end)
{
    // Jumping from quote to quote leaves the backslash count to the few bytes just before each
    // one. In a\" one backslash precedes the quote, so it is escaped and the search goes on; in
    // a\\" there are two, an escaped backslash, so the quote closes the string.
    const char* from = p;
    while (from < end) {
        const char* quote = static_cast<const char*>(std::memchr(from, '"', size_t(end - from)));
        if (!quote)
            return nullptr;
        const char* back = quote;
        // Stopping at p keeps bytes in front of the string out of the count.
        while (back > p && back[-1] == '\\')
            --back;
        if ((quote - back) % 2 == 0)
            return quote;
        from = quote + 1;
    }
    return nullptr;
}

// Decodes [p, quote) as the inside of a JSON string into out (when Write), the
// way Qt does: strict UTF-8, the standard escapes, \u units kept as they are
// (lone surrogates included), raw control characters taken as themselves.
// Escapes Qt reads in its own way are refused. out has room for 16 units more
// than there are bytes.
//
// With Unit char, out gets the text's UTF-8 instead (no more bytes than the
// inside has, plus the 16); a \u escape of a surrogate, whose text UTF-8 may
// not carry, then fails with length -1.
template <bool Write, typename Unit = char16_t>
bool decodeInside(const char* p, const char* quote, Unit* out, qsizetype& length)
{
    constexpr bool utf8 = std::is_same_v<Unit, char>;
    qsizetype o = 0;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const auto* stop = reinterpret_cast<const unsigned char*>(quote);
    while (u < stop) {
#if defined(__SSE2__)
        // Runs of plain ASCII, sixteen bytes at a time.
        while (stop - u >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
            // A set bit marks a byte with its top bit on (not ASCII) or a backslash. Quotes need
            // no test, since an unescaped one can't lie before the closing quote.
            const int stops = _mm_movemask_epi8(bytes) | _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
            if constexpr (Write && utf8) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), bytes);
            } else if constexpr (Write) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(bytes, zero));
            }
            // All sixteen bytes were stored above, but o moves only past the plain ones. With a
            // backslash at index 3, plain is 3 and the thirteen units after it are overwritten
            // later or lie beyond the final length.
            if (stops != 0) {
                const int plain = __builtin_ctz(unsigned(stops));
                u += plain;
                o += plain;
                break;
            }
            u += 16;
            o += 16;
        }
        // A run can end exactly at the closing quote; going on would take that quote as part of
        // the text.
        if (u == stop)
            break;
#endif
        const unsigned char c = *u;
        if (c < 0x80) {
            if (c != '\\') {
                if constexpr (Write)
                    out[o] = Unit(c);
                ++o;
                ++u;
                continue;
            }
            // The escape's bytes all lie before the quote (the quote is not escaped).
            char16_t unit = 0;
            switch (u[1]) {
            case '"': unit = '"'; break;
            case '\\': unit = '\\'; break;
            case '/': unit = '/'; break;
            case 'b': unit = '\b'; break;
            case 'f': unit = '\f'; break;
            case 'n': unit = '\n'; break;
            case 'r': unit = '\r'; break;
            case 't': unit = '\t'; break;
            case 'u': {
                // The backslash, the u and four digits must all lie before the quote; otherwise
                // the digits would be read from beyond the string.
                if (stop - u < 6)
                    return false;
                int value = 0;
                for (int i = 2; i < 6; ++i) {
                    const int digit = json::hexDigit(char(u[i]));
                    if (digit < 0)
                        return false;
                    value = value * 16 + digit;
                }
                unit = char16_t(value);
                // Skips the four digits; the shared step of 2 after the switch covers the
                // backslash and the letter.
                u += 4;
                break;
            }
            default:
                return false;
            }
            if constexpr (utf8) {
                if (unit >= 0xd800 && unit <= 0xdfff) {
                    length = -1;
                    return false;
                }
                if (unit < 0x80) {
                    if constexpr (Write)
                        out[o] = char(unit);
                    ++o;
                } else if (unit < 0x800) {
                    if constexpr (Write) {
                        out[o] = char(0xc0 | (unit >> 6));
                        out[o + 1] = char(0x80 | (unit & 0x3f));
                    }
                    o += 2;
                } else {
                    if constexpr (Write) {
                        out[o] = char(0xe0 | (unit >> 12));
                        out[o + 1] = char(0x80 | ((unit >> 6) & 0x3f));
                        out[o + 2] = char(0x80 | (unit & 0x3f));
                    }
                    o += 3;
                }
            } else {
                if constexpr (Write)
                    out[o] = unit;
                ++o;
            }
            u += 2;
            continue;
        }
        // Runs of three-byte characters (most of Han text) in a tight loop.
        while (stop - u >= 3 && (u[0] & 0xf0) == 0xe0 && (u[1] & 0xc0) == 0x80 && (u[2] & 0xc0) == 0x80) {
            if ((u[0] == 0xe0 && u[1] < 0xa0) || (u[0] == 0xed && u[1] > 0x9f))
                return false;  // overlong, or a surrogate
            if (u[0] == 0xef && u[1] == 0xbb && u[2] == 0xbf)
                return false;  // a byte order mark, which Qt drops at a string's start
            if constexpr (Write && utf8) {
                out[o] = char(u[0]);
                out[o + 1] = char(u[1]);
                out[o + 2] = char(u[2]);
                o += 3;
            } else {
                if constexpr (Write)
                    out[o] = char16_t(((u[0] & 0x0f) << 12) | ((u[1] & 0x3f) << 6) | (u[2] & 0x3f));
                ++o;
            }
            u += 3;
        }
        // The loop above also ends at ASCII or at the end of the string; both go back to the outer
        // loop, so what follows sees only a byte of 0x80 or more.
        if (u == stop || *u < 0x80)
            continue;
        // Any other multi-byte sequence.
        const unsigned char lead = *u;
        char32_t code = 0;
        int more = 0;
        // The range allowed for the second byte. Narrowing it for certain leads refuses overlong
        // forms (e0, f0), surrogates (ed) and code points past U+10FFFF (f4) without looking at
        // the finished code.
        unsigned char low = 0x80, high = 0xbf;
        // c0 and c1 are left out because they could only start an overlong form of an ASCII
        // character.
        if (lead >= 0xc2 && lead <= 0xdf) {
            code = lead & 0x1f;
            more = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            // The loop above took the well-formed three-byte sequences, so a lead in this range
            // arrives here cut short or with a bad continuation byte, and one of the checks below
            // refuses it.
            code = lead & 0x0f;
            more = 2;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            code = lead & 0x07;
            more = 3;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        // The sequence needs more + 1 bytes before the quote.
        if (stop - u <= more)
            return false;
        const unsigned char second = u[1];
        if (second < low || second > high)
            return false;
        code = (code << 6) | (second & 0x3f);
        for (int i = 2; i <= more; ++i) {
            const unsigned char next = u[i];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        if constexpr (utf8) {
            if constexpr (Write)
                std::memcpy(out + o, u, size_t(more + 1));
            o += more + 1;
            u += more + 1;
            continue;
        }
        u += more + 1;
        // Past U+FFFF one character takes two units. U+1F600 less 0x10000 is 0xf600; its upper ten
        // bits (0x3d) give d83d and its lower ten (0x200) give de00.
        if (code >= 0x10000) {
            if constexpr (Write) {
                out[o] = char16_t(0xd800 + ((code - 0x10000) >> 10));
                out[o + 1] = char16_t(0xdc00 + ((code - 0x10000) & 0x3ff));
            }
            o += 2;
        } else {
            if constexpr (Write)
                out[o] = char16_t(code);
            ++o;
        }
    }
    // Set only on success, so after a failure length is still the caller's value unless it was
    // made -1.
    length = o;
    return true;
}

// The UTF-16 buffer shared by the decoders on one thread. Its contents last only until the next
// decode there, so a result must be copied out before another string is read.
std::vector<char16_t>& scratch()
{
    thread_local std::vector<char16_t> buffer;
    return buffer;
}

// The bytes at which the bracket scan has to act; it passes over commas, colons, digits and
// letters.
bool special(unsigned char c)
{
    return c == '"' || c == '[' || c == ']' || c == '{' || c == '}';
}

}  // namespace

void JsonCursor::skipSpace()
{
    while (m_at < m_end && isSpace(*m_at))
        ++m_at;
}

// False after a stop even with no bytes left, so a caller can use it as the final check on a
// piece.
bool JsonCursor::atEnd()
{
    skipSpace();
    return m_ok && m_at == m_end;
}

// The 0 given at the end or after a stop matches no opening character, so readers that look here
// first fail once the cursor has stopped.
char JsonCursor::peek()
{
    skipSpace();
    return m_ok && m_at < m_end ? *m_at : 0;
}

// m_depth starts from the depth passed to the constructor, so the limit counts the enclosing
// containers as well as those opened here.
bool JsonCursor::beginObject()
{
    if (peek() != '{' || m_depth >= maxDepth)
        return stop();
    ++m_at;
    ++m_depth;
    return true;
}

// Expects the cursor just past '{' or just past the previous member's value. The caller starts
// with first true and must read or skip each value before calling again, or the missing comma
// stops the cursor.
bool JsonCursor::member(bool& first, std::string_view& key)
{
    skipSpace();
    if (!m_ok || m_at == m_end)
        return stop();
    // Tested ahead of the comma, so {} is accepted. After a comma a quote is required, which is
    // how {"a":1,} is refused.
    if (*m_at == '}') {
        ++m_at;
        --m_depth;
        return false;
    }
    if (!first) {
        if (*m_at != ',')
            return stop();
        ++m_at;
        skipSpace();
    }
    first = false;
    if (m_at == m_end || *m_at != '"')
        return stop();
    const char* opening = m_at;
    const char* start = m_at + 1;
    const char* p = start;
    // A key of plain ASCII is handed out as a view into the input, without a copy. An escape or a
    // byte of 0x80 or more leads to the decoding path, where the view points into m_key instead.
    while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (p < m_end && *p == '"') {
        key = std::string_view(start, size_t(p - start));
        m_at = p + 1;
    } else {
        ++m_at;
        QString decoded;
        if (!scanString(&decoded))
            return false;
        // The key is handed out as UTF-8, which a lone surrogate escape has
        // no form in: Qt's reader keeps it, so such a key goes to Qt.
        if (!decoded.isValidUtf16())
            return stop();
        const QByteArray utf8 = decoded.toUtf8();
        m_key.assign(utf8.constData(), size_t(utf8.size()));
        key = m_key;
    }
    // Taken before the colon is looked for, while m_at stands just past the closing quote.
    m_rawKey = std::string_view(opening, size_t(m_at - opening));
    skipSpace();
    if (m_at == m_end || *m_at != ':')
        return stop();
    ++m_at;
    return true;
}

bool JsonCursor::beginArray()
{
    if (peek() != '[' || m_depth >= maxDepth)
        return stop();
    ++m_at;
    ++m_depth;
    return true;
}

// Unlike member(), this doesn't look at what follows the comma. For [1,] it returns true with the
// cursor at ']', and the value reader called next stops there.
bool JsonCursor::element(bool& first)
{
    skipSpace();
    if (!m_ok || m_at == m_end)
        return stop();
    if (*m_at == ']') {
        ++m_at;
        --m_depth;
        return false;
    }
    if (!first) {
        if (*m_at != ',')
            return stop();
        ++m_at;
    }
    first = false;
    return true;
}

// Expects the cursor just past the opening quote. With a null out the string gets the same checks
// but nothing is stored. The cursor moves only on success.
bool JsonCursor::scanString(QString* out)
{
    const char* quote = closingQuote(m_at, m_end);
    if (!quote)
        return stop();
    qsizetype length = 0;
    if (out) {
        std::vector<char16_t>& buffer = scratch();
        if (buffer.size() < size_t(quote - m_at) + 16)
            buffer.resize(size_t(quote - m_at) + 64);
        if (!decodeInside<true>(m_at, quote, buffer.data(), length))
            return stop();
        *out = QString(reinterpret_cast<const QChar*>(buffer.data()), length);
        // The QString has its own copy by now, so a buffer grown past 4194304 units (8 MiB) is
        // given back rather than held for the thread's lifetime.
        if (buffer.size() > (size_t(1) << 22)) {
            buffer.clear();
            buffer.shrink_to_fit();
        }
    } else if (!decodeInside<false, char16_t>(m_at, quote, nullptr, length)) {
        return stop();
    }
    m_at = quote + 1;
    return true;
}

// Tries UTF-8 first and falls back to UTF-16 only for strings with surrogate escapes. m_at stays
// at the string's first byte until one attempt succeeds, so the second starts from the same place.
bool JsonCursor::readText(CompactText& out)
{
    if (peek() != '"')
        return stop();
    ++m_at;
    const char* quote = closingQuote(m_at, m_end);
    if (!quote)
        return stop();
    qsizetype length = 0;
    {
        // Decoded into a buffer kept per thread, which the text copies at its
        // held size: no passing block per text among the loaded records.
        thread_local std::vector<char> utf8;
        if (utf8.size() < size_t(quote - m_at) + 16)
            utf8.resize(size_t(quote - m_at) + 64);
        const bool decoded = decodeInside<true>(m_at, quote, utf8.data(), length);
        if (decoded)
            out = CompactText::fromUtf8(QByteArray::fromRawData(utf8.data(), length));
        if (utf8.size() > (size_t(1) << 22)) {
            utf8.clear();
            utf8.shrink_to_fit();
        }
        if (decoded) {
            m_at = quote + 1;
            return true;
        }
        // Only a surrogate escape earns the second attempt; any other failure would fail there as
        // well.
        if (length != -1)
            return stop();
    }
    std::vector<char16_t>& buffer = scratch();
    if (buffer.size() < size_t(quote - m_at) + 16)
        buffer.resize(size_t(quote - m_at) + 64);
    if (!decodeInside<true>(m_at, quote, buffer.data(), length))
        return stop();
    out = CompactText(QStringView(buffer.data(), length));
    if (buffer.size() > (size_t(1) << 22)) {
        buffer.clear();
        buffer.shrink_to_fit();
    }
    m_at = quote + 1;
    return true;
}

bool JsonCursor::readString(QString& out)
{
    if (peek() != '"')
        return stop();
    ++m_at;
    return scanString(&out);
}

// The view points into the input bytes, so it is good only as long as they are.
bool JsonCursor::readAsciiString(std::string_view& out)
{
    if (peek() != '"')
        return stop();
    const char* start = m_at + 1;
    const char* p = start;
    while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (p == m_end || *p != '"')
        return stop();
    out = std::string_view(start, size_t(p - start));
    m_at = p + 1;
    return true;
}

// Walks the JSON grammar by hand before converting, because std::from_chars alone would accept
// forms JSON forbids, such as leading zeros.
bool JsonCursor::scanNumber(double& out)
{
    const char* start = m_at;
    const char* p = m_at;
    bool nonZeroDigit = false;
    auto digits = [&] {
        const char* from = p;
        while (p < m_end && *p >= '0' && *p <= '9') {
            nonZeroDigit = nonZeroDigit || *p != '0';
            ++p;
        }
        return p > from;
    };
    if (p < m_end && *p == '-')
        ++p;
    // A leading zero stands alone. Of 01 only the 0 is taken, and the 1 left behind then fails
    // where a comma, a closing bracket or the end is expected.
    if (p < m_end && *p == '0')
        ++p;
    else if (!(p < m_end && *p >= '1' && *p <= '9') || !digits())
        return stop();
    if (p < m_end && *p == '.') {
        ++p;
        if (!digits())
            return stop();
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        const bool before = nonZeroDigit;
        if (!digits())
            return stop();
        nonZeroDigit = before;  // the exponent's digits say nothing about zero
    }
    double value = 0;
    // Conversion must use exactly the bytes the grammar took. A value out of range, such as 1e400,
    // comes back as an error and stops the cursor.
    const auto [end, error] = std::from_chars(start, p, value);
    if (error != std::errc() || end != p)
        return stop();
    // Qt turns every zero into +0 and refuses a number that rounds to zero.
    if (value == 0) {
        // 0.0e5 has no non-zero digit before its exponent and is a true zero; a number with one
        // that still came out as zero has lost its value.
        if (nonZeroDigit)
            return stop();
        // Turns -0 into +0, which compare equal.
        value = 0;
    } else if (!std::isfinite(value)) {
        return stop();
    }
    out = value;
    m_at = p;
    return true;
}

bool JsonCursor::readNumber(double& out)
{
    const char c = peek();
    if (c != '-' && !(c >= '0' && c <= '9'))
        return stop();
    return scanNumber(out);
}

// Doesn't look at the byte after the word: in truex the x is left for the next call to refuse.
// Callers have already peeked, so m_at stands at the word's first letter.
bool JsonCursor::literal(std::string_view word)
{
    if (size_t(m_end - m_at) < word.size() || std::memcmp(m_at, word.data(), word.size()) != 0)
        return stop();
    m_at += word.size();
    return true;
}

// out is set from the first letter alone, so it may have changed even when the result is false.
bool JsonCursor::readBool(bool& out)
{
    const char c = peek();
    if (c == 't') {
        out = true;
        return literal("true");
    }
    if (c == 'f') {
        out = false;
        return literal("false");
    }
    return stop();
}

// False has two meanings: the next value isn't null and the cursor hasn't moved, or the word was
// misspelt and the cursor has stopped. ok() tells them apart.
bool JsonCursor::takeNull()
{
    if (peek() != 'n')
        return false;
    return literal("null");
}

// Calls itself once per nesting level, so the depth limit in beginObject() and beginArray() also
// bounds the call stack.
bool JsonCursor::skipValue()
{
    switch (peek()) {
    case '"':
        ++m_at;
        return scanString(nullptr);
    case '{': {
        // The result can be ignored: if opening fails, m_ok is off, member() returns false at once
        // and m_ok is what gets returned. The array case works the same way.
        beginObject();
        bool first = true;
        std::string_view key;
        while (member(first, key)) {
            if (!skipValue())
                return false;
        }
        return m_ok;
    }
    case '[': {
        beginArray();
        bool first = true;
        while (element(first)) {
            if (!skipValue())
                return false;
        }
        return m_ok;
    }
    case 't':
    case 'f': {
        bool ignored = false;
        return readBool(ignored);
    }
    case 'n':
        return takeNull();
    // Also reached with peek() at 0, at the end of the bytes or after a stop; readNumber() then
    // stops.
    default: {
        double ignored = 0;
        return readNumber(ignored);
    }
    }
}

namespace {

// The array wraps the bytes without copying them, so they must stay in place during the parse.
bool parseTree(const char* begin, const char* end, QJsonDocument& document)
{
    QJsonParseError error{};
    document = QJsonDocument::fromJson(QByteArray::fromRawData(begin, end - begin), &error);
    return error.error == QJsonParseError::NoError;
}

}  // namespace

// Skipping comes first because it finds where the object ends and checks it against the cursor's
// stricter rules; Qt then gets just that slice. The bytes are thus read twice, and if Qt refuses
// them the cursor already stands past the object.
bool JsonCursor::readObject(QJsonObject& out)
{
    if (peek() != '{')
        return stop();
    const char* start = m_at;
    if (!skipValue())
        return false;
    QJsonDocument document;
    if (!parseTree(start, m_at, document) || !document.isObject())
        return stop();
    out = document.object();
    return true;
}

bool JsonCursor::readArray(QJsonArray& out)
{
    if (peek() != '[')
        return stop();
    const char* start = m_at;
    if (!skipValue())
        return false;
    QJsonDocument document;
    if (!parseTree(start, m_at, document) || !document.isArray())
        return stop();
    out = document.array();
    return true;
}

namespace jsonscan {

// A string or a bare value reports depth 0. A bare number or word ends at white space, a comma or
// a closing bracket, or at end itself if none comes first.
const char* valueEnd(const char* p, const char* end, int& maxDepth)
{
    maxDepth = 0;
    if (p >= end)
        return nullptr;
    if (*p == '"') {
        const char* quote = closingQuote(p + 1, end);
        return quote ? quote + 1 : nullptr;
    }
    if (*p != '{' && *p != '[') {
        while (p < end && !isSpace(*p) && *p != ',' && *p != ']' && *p != '}')
            ++p;
        return p;
    }
    int depth = 0;
    while (p < end) {
        while (p < end && !special(static_cast<unsigned char>(*p)))
            ++p;
        if (p == end)
            return nullptr;
        switch (*p) {
        // Strings are jumped over whole, so brackets inside them don't count.
        case '"': {
            const char* quote = closingQuote(p + 1, end);
            if (!quote)
                return nullptr;
            p = quote + 1;
            break;
        }
        case '{':
        case '[':
            ++depth;
            maxDepth = std::max(maxDepth, depth);
            ++p;
            break;
        // Either closing bracket lowers the depth, whatever kind was opened. The value starts with
        // an opening bracket, so depth is at least 1 here. For [{"a":[1]}] it goes 1, 2, 3, then
        // back to 0 at the last bracket, and maxDepth is 3.
        default:
            --depth;
            ++p;
            if (depth == 0)
                return p;
            break;
        }
    }
    return nullptr;
}

}  // namespace jsonscan
