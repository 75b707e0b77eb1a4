/*
 * Reads one streamed chunk straight from its JSON text, without building a document, and returns
 * nothing for any form it does not expect. TextDeltaEvent::read() walks the payload with
 * readObject(), which hands each key to a lambda that reads the value; nested lambdas do the same
 * for the choice and its delta. All of them share one Scanner, whose cursor only moves forward. A
 * failure may leave fields half filled, so it is passed straight up and the whole event is
 * discarded.
 */
#include "provider/TextDeltaEvent.h"

#include <cstdint>

namespace {

// Reads the few JSON forms the common event uses; any other form, or any
// doubt, makes the read fail and the payload go to the full parser.
class Scanner {
public:
    explicit Scanner(QStringView text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    bool take(char16_t c)
    {
        // Each token skips the space before it, so callers need not; on a mismatch the character
        // stays for the next try.
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool atEnd()
    {
        skipSpace();
        return m_at == m_end;
    }

    // A key written plainly (no escapes), without its quotes.
    std::optional<QStringView> key()
    {
        if (!take(u'"'))
            return std::nullopt;
        const QChar* start = m_at;
        while (m_at != m_end && *m_at != u'"') {
            // Failing on escapes instead of decoding them lets the key be a view into the payload,
            // without a copy.
            if (*m_at == u'\\' || m_at->unicode() < 0x20 || m_at->isSurrogate())
                return std::nullopt;
            ++m_at;
        }
        if (m_at == m_end)
            return std::nullopt;
        const QStringView key(start, m_at);
        ++m_at;
        if (!take(u':'))
            return std::nullopt;
        return key;
    }

    // A string value, escapes decoded; a surrogate, raw or escaped, only as
    // part of a whole pair.
    bool string(QString& out)
    {
        if (!take(u'"'))
            return false;
        out.clear();
        while (true) {
            const QChar* run = m_at;
            // Plain characters are appended as one run. For a\nb the loop adds a, lets escape()
            // add the line feed, then adds b and stops at the quote.
            while (m_at != m_end && *m_at != u'"' && *m_at != u'\\' && m_at->unicode() >= 0x20 && !m_at->isSurrogate())
                ++m_at;
            out.append(QStringView(run, m_at));
            if (m_at == m_end || m_at->unicode() < 0x20)
                return false;
            if (*m_at == u'"') {
                ++m_at;
                return true;
            }
            if (m_at->isSurrogate()) {
                if (!m_at->isHighSurrogate() || m_end - m_at < 2 || !m_at[1].isLowSurrogate())
                    return false;
                out.append(m_at, 2);
                m_at += 2;
                continue;
            }
            if (!escape(out))
                return false;
        }
    }

    // null, or a string into out.
    bool stringOrNull(std::optional<QString>& out)
    {
        // For a word such as nullx the cursor has already passed null, but string() then meets x
        // instead of a quote, so the read still fails.
        if (word(u"null")) {
            out.reset();
            return true;
        }
        out.emplace();
        return string(*out);
    }

    // A value the event carries but nobody reads: a string, a plain whole
    // number, true, false or null.
    bool ignoredValue()
    {
        skipSpace();
        if (m_at == m_end)
            return false;
        if (*m_at == u'"') {
            // Decoded although nobody keeps it, so that a malformed escape still fails the read.
            QString text;
            return string(text);
        }
        if (*m_at == u'-' || (*m_at >= u'0' && *m_at <= u'9'))
            return wholeNumber();
        // An object or array ends up here and fails, so a chunk whose usage is an object is not
        // taken.
        return word(u"null") || word(u"true") || word(u"false");
    }

    // The literal 0, and nothing longer.
    bool zero()
    {
        skipSpace();
        if (m_at == m_end || *m_at != u'0')
            return false;
        ++m_at;
        // Turns away 0.5, 01 and 0e1, whose first character alone would pass.
        return m_at == m_end || !isNumberPart(*m_at);
    }

private:
    void skipSpace()
    {
        while (m_at != m_end && (*m_at == u' ' || *m_at == u'\n' || *m_at == u'\r' || *m_at == u'\t'))
            ++m_at;
    }

    bool word(std::u16string_view literal)
    {
        skipSpace();
        // Checked before the comparison, which would otherwise run past the end. A literal that
        // does not match leaves the cursor in place, so the caller can try another.
        if (m_end - m_at < qsizetype(literal.size()))
            return false;
        for (size_t i = 0; i < literal.size(); ++i)
            if (m_at[i] != literal[i])
                return false;
        m_at += literal.size();
        return m_at == m_end || !m_at->isLetterOrNumber();
    }

    static bool isNumberPart(QChar c)
    {
        return (c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-';
    }

    // -?(0|[1-9][0-9]*) of at most 15 digits, exactly a double.
    bool wholeNumber()
    {
        if (*m_at == u'-')
            ++m_at;
        const QChar* digits = m_at;
        while (m_at != m_end && *m_at >= u'0' && *m_at <= u'9')
            ++m_at;
        const qsizetype count = m_at - digits;
        // Fifteen digits stay below 2^53, up to which a double holds every whole number. 0 passes,
        // 007 does not.
        if (count == 0 || count > 15 || (count > 1 && *digits == u'0'))
            return false;
        // 12.5 stops at the point and fails here rather than being read as 12.
        return m_at == m_end || !isNumberPart(*m_at);
    }

    int hex(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    }

    // \uXXXX after its backslash and u; -1 when malformed.
    int codeUnit()
    {
        if (m_end - m_at < 4)
            return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex(m_at[i]);
            if (digit < 0)
                return -1;
            // 0041 goes 0, 0, 4, then 4 * 16 + 1 = 65, the letter A.
            unit = unit * 16 + digit;
        }
        m_at += 4;
        return unit;
    }

    // The escape at the backslash.
    bool escape(QString& out)
    {
        ++m_at;
        if (m_at == m_end)
            return false;
        const char16_t c = m_at->unicode();
        ++m_at;
        switch (c) {
        case u'"':
        case u'\\':
        case u'/':
            out.append(QChar(c));
            return true;
        case u'b':
            out.append(QChar(u'\b'));
            return true;
        case u'f':
            out.append(QChar(u'\f'));
            return true;
        case u'n':
            out.append(QChar(u'\n'));
            return true;
        case u'r':
            out.append(QChar(u'\r'));
            return true;
        case u't':
            out.append(QChar(u'\t'));
            return true;
        case u'u':
            break;
        default:
            return false;
        }
        const int unit = codeUnit();
        if (unit < 0 || QChar::isLowSurrogate(char16_t(unit)))
            return false;
        if (!QChar::isHighSurrogate(char16_t(unit))) {
            out.append(QChar(char16_t(unit)));
            return true;
        }
        if (m_end - m_at < 2 || m_at[0] != u'\\' || m_at[1] != u'u')
            return false;
        m_at += 2;
        const int low = codeUnit();
        if (low < 0 || !QChar::isLowSurrogate(char16_t(low)))
            return false;
        out.append(QChar(char16_t(unit)));
        out.append(QChar(char16_t(low)));
        return true;
    }

    // Both pointers go into the caller's text, which has to outlive the Scanner and the keys it
    // returns.
    const QChar* m_at;
    const QChar* m_end;
};

// Reads an object's members, each key at most once; read(key) returns false
// for a key or value it does not take.
template <typename ReadMember>
bool readObject(Scanner& in, ReadMember&& read)
{
    if (!in.take(u'{'))
        return false;
    if (in.take(u'}'))
        return true;
    // One bit per key, so read(key) has to answer with a number from 0 to 31 that no other key of
    // the same object uses.
    std::uint32_t seen = 0;
    do {
        const std::optional<QStringView> key = in.key();
        if (!key)
            return false;
        const int bit = read(*key);
        // A repeated key has overwritten its value by now, but failing here discards the event, so
        // neither value wins.
        if (bit < 0 || (seen & (1u << bit)))
            return false;
        seen |= 1u << bit;
    } while (in.take(u','));
    // A trailing comma never gets this far, as key() needs a quote after it.
    return in.take(u'}');
}

}  // namespace

std::optional<TextDeltaEvent> TextDeltaEvent::read(QStringView payload)
{
    TextDeltaEvent event;
    Scanner in(payload);
    std::optional<QString> model;
    std::optional<QString> tier;

    auto readDelta = [&](QStringView key) -> int {
        if (key == u"content")
            return in.stringOrNull(event.content) ? 0 : -1;
        if (key == u"role") {
            std::optional<QString> role;
            // The role is checked for its form and then dropped.
            return in.stringOrNull(role) ? 1 : -1;
        }
        return -1;
    };
    auto readChoice = [&](QStringView key) -> int {
        // The index may be missing, but one that is there must be 0.
        if (key == u"index")
            return in.zero() ? 0 : -1;
        if (key == u"delta")
            return readObject(in, readDelta) ? 1 : -1;
        if (key == u"finish_reason")
            return in.stringOrNull(event.finishReason) ? 2 : -1;
        if (key == u"logprobs")
            return in.ignoredValue() ? 3 : -1;
        return -1;
    };
    auto readChunk = [&](QStringView key) -> int {
        // Takes exactly one choice: an empty array fails at the missing brace, a second element at
        // the closing bracket.
        if (key == u"choices")
            return in.take(u'[') && readObject(in, readChoice) && in.take(u']') ? 0 : -1;
        if (key == u"model")
            return in.stringOrNull(model) ? 1 : -1;
        if (key == u"service_tier")
            return in.stringOrNull(tier) ? 2 : -1;
        static constexpr std::u16string_view ignored[] = {u"id", u"object", u"created", u"system_fingerprint", u"usage"};
        // Bits 0 to 2 are used above, so id gets 3 and usage 7.
        for (size_t i = 0; i < std::size(ignored); ++i)
            if (key == ignored[i])
                return in.ignoredValue() ? 3 + int(i) : -1;
        return -1;
    };

    std::uint32_t members = 0;
    // The mask inside readObject() is out of reach here, so this wrapper records the members
    // again.
    auto counted = [&](QStringView key) {
        const int bit = readChunk(key);
        if (bit >= 0)
            members |= 1u << bit;
        return bit;
    };
    // Bit 0 stands for choices; without that member, or with text after the closing brace, the
    // payload is not taken.
    if (!readObject(in, counted) || !in.atEnd() || !(members & 1u))
        return std::nullopt;
    // An empty or null model counts as missing and leaves event.model untouched, while the tier is
    // passed on as read.
    if (model && !model->isEmpty())
        event.model = std::move(model);
    event.serviceTier = std::move(tier);
    return event;
}
