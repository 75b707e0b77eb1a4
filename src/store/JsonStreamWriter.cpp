#include "store/JsonStreamWriter.h"

#include "base/Json.h"

#include <QJsonDocument>
#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

char hexDigit(unsigned value)
{
    value &= 0xf;
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// Each byte's two upper-case hex digits.
constexpr auto kHexPairs = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {digits[i >> 4], digits[i & 15]};
    return pairs;
}();

bool needsEscape(unsigned char byte)
{
    return byte < 0x20 || byte == '"' || byte == '\\';
}

// Copies the bytes from at on that need no escape to out, sixteen at a time
// while that many are left (each store whole, with room for it), up to the
// first byte JSON must escape or end; both pointers are moved past the run.
void copyPlainRun(const char*& at, const char* end, char*& out)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1f);
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        // Unsigned byte <= 0x1f: its maximum with 0x1f is 0x1f.
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        const int mask = _mm_movemask_epi8(stops);
        if (mask != 0) {
            const int plain = __builtin_ctz(unsigned(mask));
            at += plain;
            out += plain;
            return;
        }
        at += 16;
        out += 16;
    }
#endif
    while (at != end && !needsEscape(static_cast<unsigned char>(*at)))
        *out++ = *at++;
}

}  // namespace

JsonStreamWriter::JsonStreamWriter(qsizetype reserve)
{
    if (reserve > 0)
        grow(reserve);
}

JsonStreamWriter::JsonStreamWriter(QByteArray buffer) : m_out(std::move(buffer))
{
    m_out.resize(std::max<qsizetype>(m_out.capacity(), 0));
    m_data = m_out.data();
}

void JsonStreamWriter::grow(qsizetype n)
{
    const qsizetype wanted = std::max(m_size + n, m_out.size() * 2);
    m_out.resize(m_size);
    m_out.reserve(std::max<qsizetype>(wanted, 256));
    m_out.resize(m_out.capacity());
    m_data = m_out.data();
}

QByteArray JsonStreamWriter::take()
{
    m_out.resize(m_size);
    m_data = nullptr;
    m_size = 0;
    return std::move(m_out);
}

void JsonStreamWriter::raw(QByteArrayView elements)
{
    if (elements.isEmpty())
        return;
    separate();
    put(elements);
    m_comma = true;
}

namespace {

// Units of a text taken at a time, each with room for its worst case (six
// bytes, \uXXXX), so a long text does not reserve six times its size at once.
constexpr qsizetype kBlock = 4096;

}  // namespace

void JsonStreamWriter::string(const QString& text)
{
    auto escape = [](char*& out, char16_t unit) {
        *out++ = '\\';
        *out++ = 'u';
        *out++ = hexDigit(unit >> 12);
        *out++ = hexDigit(unit >> 8);
        *out++ = hexDigit(unit >> 4);
        *out++ = hexDigit(unit);
    };
    put('"');
    const char16_t* at = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = at + text.size();
    while (at != end) {
        const qsizetype block = std::min<qsizetype>(end - at, kBlock);
        const char16_t* const blockEnd = at + block;
        char* out = room(block * 6);
        while (at < blockEnd) {
#if defined(__SSE2__)
            // Eight units at a time: a run of plain ASCII goes out packed, a
            // run of three-byte units (U+0800..U+FFFF, no surrogates) two
            // units per store.
            if (blockEnd - at >= 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                const __m128i plain = _mm_andnot_si128(
                    _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')), _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))),
                    _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(0x1f)), _mm_cmplt_epi16(units, _mm_set1_epi16(0x80))));
                const auto plainMask = unsigned(_mm_movemask_epi8(plain));
                if (plainMask & 1) {
                    // The eight bytes go out whole; only the plain ones are kept.
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
                    const int kept = plainMask == 0xffff ? 8 : __builtin_ctz(~plainMask) / 2;
                    out += kept;
                    at += kept;
                    continue;
                }
                const __m128i top = _mm_and_si128(units, _mm_set1_epi16(short(0xf800)));
                const __m128i notThree = _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()),
                                                      _mm_cmpeq_epi16(top, _mm_set1_epi16(short(0xd800))));
                const auto threeMask = unsigned(~_mm_movemask_epi8(notThree)) & 0xffff;
                if (threeMask & 1) {
                    const int kept = threeMask == 0xffff ? 8 : __builtin_ctz(~threeMask) / 2;
                    // Each unit's three bytes in a 32-bit lane, its fourth byte zero.
                    const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xe0));
                    const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), _mm_set1_epi16(0x3f)),
                                                        _mm_set1_epi16(0x80));
                    const __m128i last = _mm_or_si128(_mm_and_si128(units, _mm_set1_epi16(0x3f)), _mm_set1_epi16(0x80));
                    const __m128i firstTwo = _mm_or_si128(lead, _mm_slli_epi16(middle, 8));
                    const __m128i lanes[2] = {_mm_unpacklo_epi16(firstTwo, last), _mm_unpackhi_epi16(firstTwo, last)};
                    // Two lanes' six bytes per store; a store's last two bytes are overwritten or past the end.
                    char* to = out;
                    for (const __m128i& four : lanes) {
                        for (const __m128i pair : {four, _mm_srli_si128(four, 8)}) {
                            const auto bits = quint64(_mm_cvtsi128_si64(pair));
                            const quint64 six = (bits & 0xffffff) | ((bits >> 8) & 0xffffff000000);
                            std::memcpy(to, &six, sizeof six);
                            to += 6;
                        }
                    }
                    out += 3 * kept;
                    at += kept;
                    continue;
                }
            }
#endif
            const char16_t unit = *at++;
            if (unit < 0x80) {
                if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                    *out++ = char(unit);
                    continue;
                }
                switch (unit) {
                case u'"': *out++ = '\\'; *out++ = '"'; break;
                case u'\\': *out++ = '\\'; *out++ = '\\'; break;
                case 0x08: *out++ = '\\'; *out++ = 'b'; break;
                case 0x0c: *out++ = '\\'; *out++ = 'f'; break;
                case 0x0a: *out++ = '\\'; *out++ = 'n'; break;
                case 0x0d: *out++ = '\\'; *out++ = 'r'; break;
                case 0x09: *out++ = '\\'; *out++ = 't'; break;
                default: escape(out, unit);
                }
            } else if (unit < 0x800) {
                *out++ = char(0xc0 | (unit >> 6));
                *out++ = char(0x80 | (unit & 0x3f));
            } else if (unit >= 0xd800 && unit <= 0xdfff) {
                // A pair may end one unit past the block: its four bytes fit the two units' room.
                if (unit <= 0xdbff && at != end && *at >= 0xdc00 && *at <= 0xdfff) {
                    const char32_t point = 0x10000 + ((char32_t(unit) - 0xd800) << 10) + (char32_t(*at++) - 0xdc00);
                    *out++ = char(0xf0 | (point >> 18));
                    *out++ = char(0x80 | ((point >> 12) & 0x3f));
                    *out++ = char(0x80 | ((point >> 6) & 0x3f));
                    *out++ = char(0x80 | (point & 0x3f));
                } else {
                    escape(out, unit);  // a lone surrogate
                }
            } else {
                *out++ = char(0xe0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3f));
                *out++ = char(0x80 | (unit & 0x3f));
            }
        }
        m_size = out - m_data;
    }
    put('"');
}

void JsonStreamWriter::value(const QString& text)
{
    separate();
    string(text);
    m_comma = true;
}

void JsonStreamWriter::value(const CompactText& text)
{
    separate();
    if (text.isWide())
        string(text.toString());
    else
        utf8String(text.utf8(m_scratch));
    m_comma = true;
    // A long text's room is not kept past the text.
    if (m_scratch.size() > kBlock * 16)
        m_scratch = QByteArray();
}

// As string() writes the same text: valid UTF-8 goes out as it is, with
// ASCII escaped the same way.
void JsonStreamWriter::utf8String(QByteArrayView utf8)
{
    put('"');
    const char* at = utf8.data();
    const char* const end = at + utf8.size();
    while (at != end) {
        const char* const blockEnd = at + std::min<qsizetype>(end - at, kBlock);
        char* out = room((blockEnd - at) * 6);
        while (at != blockEnd) {
            // Runs that need no escape are copied whole; the block's room
            // (six bytes a byte) holds a whole store past the run's end.
            copyPlainRun(at, blockEnd, out);
            if (at == blockEnd)
                break;
            const char unit = *at++;
            switch (unit) {
            case '"': *out++ = '\\'; *out++ = '"'; break;
            case '\\': *out++ = '\\'; *out++ = '\\'; break;
            case 0x08: *out++ = '\\'; *out++ = 'b'; break;
            case 0x0c: *out++ = '\\'; *out++ = 'f'; break;
            case 0x0a: *out++ = '\\'; *out++ = 'n'; break;
            case 0x0d: *out++ = '\\'; *out++ = 'r'; break;
            case 0x09: *out++ = '\\'; *out++ = 't'; break;
            default:
                *out++ = '\\';
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hexDigit(char16_t(unit) >> 4);
                *out++ = hexDigit(char16_t(unit));
            }
        }
        m_size = out - m_data;
    }
    put('"');
}

void JsonStreamWriter::value(double number)
{
    separate();
    // QJsonValue keeps a whole number within 2^53 as an integer.
    constexpr double limit = 9007199254740992.0;
    if (!std::isfinite(number)) {
        put("null");
    } else if (number == std::trunc(number) && std::abs(number) <= limit) {
        integer(qint64(number));
    } else {
        // The shortest digits that read back the same. With digits on both
        // sides of the point (a moment's seconds), plain decimal is the
        // shorter form and Qt's; any other goes through Qt.
        char* out = room(32);
        const auto written = std::to_chars(out, out + 32, number);
        const QByteArrayView text(out, written.ptr - out);
        const qsizetype digitsFrom = text.startsWith('-') ? 1 : 0;
        bool exponent = false;
        bool point = false;
        for (const char c : text) {
            exponent |= c == 'e';
            point |= c == '.';
        }
        const bool plainDecimal = written.ec == std::errc() && !exponent && point && text.at(digitsFrom) != '0';
        if (plainDecimal)
            m_size += text.size();
        else
            put(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
    }
    m_comma = true;
}

void JsonStreamWriter::value(const QUuid& id)
{
    separate();
    // As json::idString writes it: upper-case hex, without braces.
    const quint8 bytes[16] = {quint8(id.data1 >> 24), quint8(id.data1 >> 16), quint8(id.data1 >> 8), quint8(id.data1),
                              quint8(id.data2 >> 8),  quint8(id.data2),       quint8(id.data3 >> 8), quint8(id.data3),
                              id.data4[0],            id.data4[1],            id.data4[2],           id.data4[3],
                              id.data4[4],            id.data4[5],            id.data4[6],           id.data4[7]};
    char* out = room(38);
    *out++ = '"';
    int at = 0;
    for (const int group : {4, 2, 2, 2, 6}) {
        if (at > 0)
            *out++ = '-';
        for (const int end = at + group; at < end; ++at) {
            std::memcpy(out, kHexPairs[bytes[at]].data(), 2);
            out += 2;
        }
    }
    *out++ = '"';
    m_size = out - m_data;
    m_comma = true;
}

void JsonStreamWriter::value(const QJsonObject& object)
{
    separate();
    put(QJsonDocument(object).toJson(QJsonDocument::Compact));
    m_comma = true;
}
