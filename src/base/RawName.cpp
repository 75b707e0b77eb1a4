/*
 * Converts file names between raw bytes and text without losing a byte. decoded() and encoded()
 * are the two directions, readable() and unescaped() add a printable form on top, and all of them
 * rely on the same mapping of a stray byte to a lone low surrogate. For example, byte 0xE9 is held
 * as U+DCE9 and shown as \xe9.
 */
#include "base/RawName.h"

#include "base/HexDigit.h"

#include <QStringDecoder>

namespace rawname {

namespace {

constexpr char16_t kFirst = 0xDC80;
constexpr char16_t kLast = 0xDCFF;

bool standsForByte(QChar c)
{
    return c.unicode() >= kFirst && c.unicode() <= kLast;
}

// Whether the lone unit at i of text stands for a byte (a low surrogate after a high one does not).
bool byteAt(QStringView text, qsizetype i)
{
    // U+10080 is the pair D800 DC80, whose second half lies in the byte range yet belongs to a
    // character.
    return standsForByte(text.at(i)) && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

// The byte \xNN at i of text stands for, when NN is 80..ff; -1 otherwise.
int escapedByteAt(QStringView text, qsizetype i)
{
    if (i + 4 > text.size())
        return -1;
    if (text.at(i) != u'\\' || text.at(i + 1) != u'x' || text.at(i + 2).unicode() > 0x7f || text.at(i + 3).unicode() > 0x7f)
        return -1;
    const int high = json::hexDigit(char(text.at(i + 2).unicode()));
    const int low = json::hexDigit(char(text.at(i + 3).unicode()));
    // The high digit must be at least 8, since smaller bytes are ASCII and never stand alone as
    // surrogates: "e9" gives 14 * 16 + 9 = 233, "41" gives -1.
    return high >= 8 && low >= 0 ? high * 16 + low : -1;
}

}  // namespace

QString decoded(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        // The longest well-formed sequence here, else one byte as its surrogate.
        const auto byte = uchar(bytes[i]);
        // The lead byte's top bits give the sequence length; 0 marks a byte that cannot start one.
        const qsizetype want = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        if (want > 0 && i + want <= bytes.size() && bytes.sliced(i, want).isValidUtf8()) {
            out += QString::fromUtf8(bytes.sliced(i, want));
            i += want;
            continue;
        }
        // Only bytes from 0x80 get here, because an ASCII byte is a valid sequence of one.
        out += QChar(char16_t(0xDC00 + byte));
        ++i;
    }
    return out;
}

QByteArray encoded(QStringView text)
{
    if (!hasRawBytes(text))
        return text.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!byteAt(text, i))
            continue;
        out += text.sliced(start, i - start).toUtf8();
        out += char(text.at(i).unicode() - 0xDC00);
        start = i + 1;
    }
    out += text.sliced(start).toUtf8();
    return out;
}

bool hasRawBytes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (byteAt(text, i))
            return true;
    }
    return false;
}

QString readable(QStringView text)
{
    if (!hasRawBytes(text))
        return text.toString();
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (byteAt(text, i))
            out += QStringLiteral("\\x%1").arg(text.at(i).unicode() - 0xDC00, 2, 16, QLatin1Char('0'));
        else
            out += text.at(i);
    }
    return out;
}

std::optional<QString> unescaped(QStringView text)
{
    QByteArray bytes;
    bool found = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int byte = escapedByteAt(text, i);
        if (byte < 0)
            continue;
        bytes += encoded(text.sliced(start, i - start));
        bytes += char(byte);
        found = true;
        // With the loop's own step this passes the four units of the escape.
        i += 3;
        start = i + 1;
    }
    if (!found)
        return std::nullopt;
    bytes += encoded(text.sliced(start));
    // Decoding the joined bytes lets neighbouring escapes form one character: \xc3\xa9 becomes
    // "é", not two surrogates.
    return decoded(bytes);
}

}  // namespace rawname
