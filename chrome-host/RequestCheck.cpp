/*
 * Decides whether a request body may go to Chrome, and builds the JSON reply for one that may not.
 * A recursive-descent reader walks the bytes once, building no tree, and picks out the top-level
 * id on the way. The verdict then combines that syntax result with the size limit, and
 * refusalBody() sets its two strings into a small object. The id is a view into the body, so the
 * body must outlive the verdict.
 */
#include "RequestCheck.h"

#include "FrameRelay.h"

#include <cstring>

namespace chromehost {

namespace {

constexpr std::string_view kNotJson = "请求不是有效的 JSON 对象，连接程序没有转给 Chrome。";
constexpr std::string_view kTooLarge = "请求超过 Chrome 的 1 MB 消息上限，连接程序没有转给 Chrome。";

// A strict reader of RFC 8259 JSON over UTF-8 that only says whether the text is valid.
class Reader {
public:
    Reader(const unsigned char* text, std::size_t size) : m_at(text), m_end(text + size) {}

    // The text is one object; the value of its top-level "id" string, if any, goes to id.
    bool object(std::string_view& id)
    {
        space();
        if (!value(0, &id))
            return false;
        // Only white space may follow the object; a second value after it fails the whole text.
        space();
        return m_at == m_end;
    }

private:
    // A non-null id marks the top-level call, where anything but an object is refused. Nested
    // calls leave it null, which allows every kind of value and keeps inner "id" keys from being
    // picked up.
    bool value(int depth, std::string_view* id = nullptr)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
            return members(depth + 1, id);
        case '[':
            return id == nullptr && elements(depth + 1);
        case '"':
            return id == nullptr && string();
        case 't':
            return id == nullptr && word("true");
        case 'f':
            return id == nullptr && word("false");
        case 'n':
            return id == nullptr && word("null");
        default:
            return id == nullptr && number();
        }
    }

    bool members(int depth, std::string_view* id)
    {
        // The top-level object has depth 1, so 100 nested containers pass and the 101st is
        // refused. This bounds the recursion, and with it the stack a hostile text could use.
        if (depth > RequestCheck::kMaxDepth)
            return false;
        ++m_at;
        space();
        if (take('}'))
            return true;
        for (;;) {
            space();
            const unsigned char* keyStart = m_at;
            if (m_at == m_end || *m_at != '"' || !string())
                return false;
            const std::string_view key(reinterpret_cast<const char*>(keyStart), static_cast<std::size_t>(m_at - keyStart));
            space();
            if (!take(':'))
                return false;
            space();
            const unsigned char* valueStart = m_at;
            if (!value(depth))
                return false;
            // The quotes are cut off: a value of 4 bytes, "a7" with its quotes, gives the 2 bytes
            // between them. With repeated id keys the last string wins, and a later non-string
            // value leaves the earlier one in place.
            if (id != nullptr && key == "\"id\"" && *valueStart == '"')
                *id = std::string_view(reinterpret_cast<const char*>(valueStart) + 1,
                                       static_cast<std::size_t>(m_at - valueStart) - 2);
            space();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
        }
    }

    bool elements(int depth)
    {
        if (depth > RequestCheck::kMaxDepth)
            return false;
        ++m_at;
        space();
        if (take(']'))
            return true;
        for (;;) {
            // After a comma a value must follow, so a trailing comma as in [1,] fails in value().
            space();
            if (!value(depth))
                return false;
            space();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
        }
    }

    bool string()
    {
        ++m_at;
        while (m_at != m_end) {
            const unsigned char c = *m_at;
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape())
                    return false;
            } else if (c < 0x80) {
                ++m_at;
            } else if (!utf8()) {
                return false;
            }
        }
        return false;
    }

    bool escape()
    {
        ++m_at;
        if (m_at == m_end)
            return false;
        const unsigned char c = *m_at++;
        // strchr also finds the terminating zero of its list, so a zero byte after the backslash
        // has to be ruled out separately.
        if (std::strchr("\"\\/bfnrt", c) != nullptr && c != 0)
            return true;
        if (c != 'u')
            return false;
        unsigned unit = 0;
        if (!hex(unit))
            return false;
        if (unit >= 0xdc00 && unit <= 0xdfff)
            return false; // a low surrogate alone
        if (unit < 0xd800 || unit > 0xdbff)
            return true;
        // A high surrogate needs its low half at once.
        if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
            return false;
        m_at += 2;
        unsigned low = 0;
        return hex(low) && low >= 0xdc00 && low <= 0xdfff;
    }

    bool hex(unsigned& unit)
    {
        if (m_end - m_at < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = *m_at++;
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= c - '0';
            else if (c >= 'a' && c <= 'f')
                unit |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                unit |= c - 'A' + 10;
            else
                return false;
        }
        return true;
    }

    // One multi-byte UTF-8 sequence: no overlong forms, surrogates or code points past U+10FFFF.
    bool utf8()
    {
        const unsigned char lead = *m_at;
        int more = 0;
        // Only the first continuation byte has a narrower range after some leads. After e0 it
        // starts at a0, since e0 80 80 would be an overlong form; after ed it ends at 9f, since ed
        // a0 80 would be a surrogate.
        unsigned low = 0x80;
        unsigned high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            more = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            more = 2;
            if (lead == 0xe0)
                low = 0xa0;
            if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            more = 3;
            if (lead == 0xf0)
                low = 0x90;
            if (lead == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        // The lead byte is still counted here: with two more to come, at least three bytes must be
        // left.
        if (m_end - m_at <= more)
            return false;
        ++m_at;
        for (int i = 0; i < more; ++i, ++m_at) {
            const unsigned char c = *m_at;
            if (c < (i == 0 ? low : 0x80) || c > (i == 0 ? high : 0xbf))
                return false;
        }
        return true;
    }

    bool number()
    {
        take('-');
        // Nothing is read after a leading zero but a fraction or exponent. In 01 the number ends
        // at 0, and the caller then fails on the 1 where it wants a comma or a closing bracket.
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return true;
    }

    bool digits()
    {
        const unsigned char* start = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at != start;
    }

    bool word(std::string_view text)
    {
        if (static_cast<std::size_t>(m_end - m_at) < text.size() || std::memcmp(m_at, text.data(), text.size()) != 0)
            return false;
        m_at += text.size();
        return true;
    }

    bool take(unsigned char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    void space()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    const unsigned char* m_at;
    const unsigned char* m_end;
};

} // namespace

RequestCheck::Verdict RequestCheck::check(const unsigned char* body, std::uint32_t length)
{
    Verdict verdict;
    Reader reader(body, length);
    if (!reader.object(verdict.id)) {
        // The reader may have stored an id before it met the error, so it is dropped here.
        verdict.id = {};
        verdict.refusal = kNotJson;
        return verdict;
    }
    if (verdict.id.size() > kMaxIdBytes)
        verdict.id = {};
    // Tested after the syntax, so that a valid but oversized request is still refused under its
    // own id.
    if (length > FrameRelay::kMaxToChrome)
        verdict.refusal = kTooLarge;
    return verdict;
}

// The id goes in without escaping because it is still in the escaped form the reader accepted. The
// result is 20 bytes plus both strings and has no terminating zero. When 0 is returned, out may
// already hold the first pieces.
std::size_t RequestCheck::refusalBody(const Verdict& verdict, char* out, std::size_t capacity)
{
    std::size_t size = 0;
    auto put = [&](std::string_view text) {
        // size never passes capacity, so the subtraction cannot wrap.
        if (capacity - size < text.size())
            return false;
        if (!text.empty())
            std::memcpy(out + size, text.data(), text.size());
        size += text.size();
        return true;
    };
    const bool fits = put("{\"id\":\"") && put(verdict.id) && put("\",\"error\":\"") && put(verdict.refusal) && put("\"}");
    return fits ? size : 0;
}

} // namespace chromehost
