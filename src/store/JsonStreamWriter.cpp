#include "store/JsonStreamWriter.h"

#include "base/Json.h"

#include <QJsonDocument>
#include <QLocale>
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

bool needsEscape(unsigned char byte)
{
    return byte < 0x20 || byte == '"' || byte == '\\';
}

// The first byte from at on that JSON must escape, or end.
const char* plainRunEnd(const char* at, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1f);
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Unsigned byte <= 0x1f: its maximum with 0x1f is 0x1f.
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        const int mask = _mm_movemask_epi8(stops);
        if (mask != 0)
            return at + __builtin_ctz(unsigned(mask));
        at += 16;
    }
#endif
    while (at != end && !needsEscape(static_cast<unsigned char>(*at)))
        ++at;
    return at;
}

}  // namespace

void JsonStreamWriter::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back())
            m_out += ',';
        m_first.back() = false;
    }
}

void JsonStreamWriter::raw(QByteArrayView elements)
{
    if (elements.isEmpty())
        return;
    separate();
    m_out += elements;
}

void JsonStreamWriter::beginObject()
{
    separate();
    m_out += '{';
    m_first.push_back(true);
}

void JsonStreamWriter::endObject()
{
    m_out += '}';
    m_first.pop_back();
}

void JsonStreamWriter::beginArray()
{
    separate();
    m_out += '[';
    m_first.push_back(true);
}

void JsonStreamWriter::endArray()
{
    m_out += ']';
    m_first.pop_back();
}

void JsonStreamWriter::key(const char* ascii)
{
    separate();
    m_out += '"';
    m_out += ascii;
    m_out += "\":";
    m_afterKey = true;
}

void JsonStreamWriter::string(const QString& text)
{
    // Room for the worst case (every unit escaped as \uXXXX), trimmed after.
    const qsizetype start = m_out.size();
    m_out.resize(start + text.size() * 6 + 2);
    char* out = m_out.data() + start;
    auto escape = [&out](char16_t unit) {
        *out++ = '\\';
        *out++ = 'u';
        *out++ = hexDigit(unit >> 12);
        *out++ = hexDigit(unit >> 8);
        *out++ = hexDigit(unit >> 4);
        *out++ = hexDigit(unit);
    };
    *out++ = '"';
    const char16_t* at = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = at + text.size();
    while (at != end) {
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
            default: escape(unit);
            }
        } else if (unit < 0x800) {
            *out++ = char(0xc0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3f));
        } else if (unit >= 0xd800 && unit <= 0xdfff) {
            if (unit <= 0xdbff && at != end && *at >= 0xdc00 && *at <= 0xdfff) {
                const char32_t point = 0x10000 + ((char32_t(unit) - 0xd800) << 10) + (char32_t(*at++) - 0xdc00);
                *out++ = char(0xf0 | (point >> 18));
                *out++ = char(0x80 | ((point >> 12) & 0x3f));
                *out++ = char(0x80 | ((point >> 6) & 0x3f));
                *out++ = char(0x80 | (point & 0x3f));
            } else {
                escape(unit);  // a lone surrogate
            }
        } else {
            *out++ = char(0xe0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3f));
            *out++ = char(0x80 | (unit & 0x3f));
        }
    }
    *out++ = '"';
    m_out.resize(out - m_out.constData());
}

void JsonStreamWriter::value(const QString& text)
{
    separate();
    string(text);
}

void JsonStreamWriter::value(const CompactText& text)
{
    separate();
    if (text.isWide())
        string(text.toString());
    else
        utf8String(text.utf8());
}

// As string() writes the same text: valid UTF-8 goes out as it is, with
// ASCII escaped the same way.
void JsonStreamWriter::utf8String(QByteArrayView utf8)
{
    const qsizetype start = m_out.size();
    m_out.resize(start + utf8.size() * 6 + 2);
    char* out = m_out.data() + start;
    *out++ = '"';
    const char* at = utf8.data();
    const char* const end = at + utf8.size();
    while (at != end) {
        // Runs that need no escape are copied whole.
        const char* run = plainRunEnd(at, end);
        std::memcpy(out, at, size_t(run - at));
        out += run - at;
        at = run;
        if (at == end)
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
    *out++ = '"';
    m_out.resize(out - m_out.constData());
}

void JsonStreamWriter::value(bool flag)
{
    separate();
    m_out += flag ? "true" : "false";
}

void JsonStreamWriter::value(qint64 number)
{
    separate();
    m_out += QByteArray::number(number);
}

void JsonStreamWriter::value(double number)
{
    separate();
    // QJsonValue keeps a whole number within 2^53 as an integer.
    constexpr double limit = 9007199254740992.0;
    if (!std::isfinite(number))
        m_out += "null";
    else if (number == std::trunc(number) && std::abs(number) <= limit)
        m_out += QByteArray::number(qint64(number));
    else
        m_out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

void JsonStreamWriter::value(const QUuid& id)
{
    separate();
    m_out += '"';
    m_out += json::idString(id).toLatin1();
    m_out += '"';
}

void JsonStreamWriter::value(const QJsonObject& object)
{
    separate();
    m_out += QJsonDocument(object).toJson(QJsonDocument::Compact);
}
