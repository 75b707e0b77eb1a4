/*
 * Reads a ZIP package held in memory. The constructor finds the end record, walks the central
 * directory and lists the entries; extract later follows an entry's offset to its local header and
 * returns the content, copied or inflated. Lengths and offsets from the file are checked against
 * the buffer before they are used, and each failed check throws through damaged.
 */
#include "attachments/office/OfficeArchive.h"

#include "base/Errors.h"

#include <zlib.h>

namespace {

constexpr qint64 endSize = 22;
constexpr qint64 longestComment = 65535;
constexpr qint64 centralSize = 46;
constexpr qint64 localSize = 30;

[[noreturn]] void damaged()
{
    throw WorkspaceError(OfficeArchive::damagedMessage());
}

// Little-endian. There is no bounds check, so callers must first make sure the bytes exist. The
// unsigned cast keeps bytes above 127 from being sign-extended.
quint32 u16(const QByteArray& bytes, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 u32(const QByteArray& bytes, qint64 at)
{
    return u16(bytes, at) | u16(bytes, at + 2) << 16;
}

bool signatureAt(const QByteArray& bytes, qint64 at, char third, char fourth)
{
    return bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == third && bytes[at + 3] == fourth;
}

// Raw DEFLATE into exactly size bytes; one spare byte catches a stream that says less than it holds.
QByteArray inflateExactly(const char* data, qint64 compressed, qint64 size)
{
    // With size 100 the buffer holds 101 bytes: a stream that yields more fills the spare one, and
    // 101 != 100 is refused below.
    QByteArray out(size + 1, Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits tell zlib to expect raw DEFLATE without a zlib header or checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        damaged();
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    qint64 left = compressed;
    const char* next = data;
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.avail_in == 0 && left > 0) {
            // zlib counts its input in 32 bits, so it is fed at most 1 GiB at a time.
            const qint64 chunk = std::min<qint64>(left, 1 << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
            stream.avail_in = uInt(chunk);
            next += chunk;
            left -= chunk;
        }
        status = inflate(&stream, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        if (status == Z_BUF_ERROR && stream.avail_out > 0 && stream.avail_in == 0 && left == 0)
            break;  // input ran out before the stream's end
    }
    const qint64 produced = qint64(stream.total_out);
    // Ends the stream before the check, since damaged throws and the inflate state would leak.
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != size)
        damaged();
    out.resize(size);
    return out;
}

}  // namespace

const QString& OfficeArchive::damagedMessage()
{
    static const QString message = QStringLiteral("Office 文档损坏或超过解压大小限制。");
    return message;
}

OfficeArchive::OfficeArchive(QByteArray bytes) : m_bytes(std::move(bytes))
{
    const qint64 length = m_bytes.size();
    if (length < endSize)
        damaged();
    qint64 end = -1;
    // Searches backwards because a comment of up to 65535 bytes may follow the record. The comment
    // must reach exactly to the end of the file, which rules out most chance signatures. In a
    // 100-byte file without a comment the match is at 78.
    for (qint64 at = length - endSize; at >= std::max<qint64>(0, length - endSize - longestComment); --at) {
        if (signatureAt(m_bytes, at, 5, 6) && at + endSize + qint64(u16(m_bytes, at + 20)) == length) {
            end = at;
            break;
        }
    }
    if (end < 0)
        damaged();
    const qint64 count = u16(m_bytes, end + 10);
    qint64 at = u32(m_bytes, end + 16);
    for (qint64 i = 0; i < count; ++i) {
        // The directory has to lie wholly before the end record, so end is the bound here, not the
        // file length.
        if (at + centralSize > end || !signatureAt(m_bytes, at, 1, 2))
            damaged();
        const qint64 nameLength = u16(m_bytes, at + 28);
        const qint64 next = at + centralSize + nameLength + u16(m_bytes, at + 30) + u16(m_bytes, at + 32);
        if (next > end)
            damaged();
        Entry entry;
        entry.name = QString::fromUtf8(m_bytes.constData() + at + centralSize, nameLength);
        entry.method = int(u16(m_bytes, at + 10));
        entry.compressed = u32(m_bytes, at + 20);
        entry.size = u32(m_bytes, at + 24);
        entry.offset = u32(m_bytes, at + 42);
        m_entries.append(std::move(entry));
        at = next;
    }
}

// The declared size is charged to the budget before inflating, and inflateExactly holds the stream
// to it. An entry of size 0 is refused as damaged.
QByteArray OfficeArchive::extract(const Entry& entry, qint64& budget) const
{
    if (entry.size > budget)
        damaged();
    const qint64 length = m_bytes.size();
    if (entry.offset + localSize > length || !signatureAt(m_bytes, entry.offset, 3, 4))
        damaged();
    // Uses the local header's own name and extra lengths, which may differ from those in the
    // directory.
    const qint64 start = entry.offset + localSize + u16(m_bytes, entry.offset + 26) + u16(m_bytes, entry.offset + 28);
    if (entry.size <= 0 || start + entry.compressed > length)
        damaged();
    budget -= entry.size;
    const char* data = m_bytes.constData() + start;
    if (entry.method == 8)
        return inflateExactly(data, entry.compressed, entry.size);
    if (entry.method == 0) {
        if (entry.compressed != entry.size)
            damaged();
        return QByteArray(data, entry.size);
    }
    damaged();
}
