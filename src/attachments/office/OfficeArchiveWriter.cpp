/*
 * Builds a ZIP package in one pass. Each part's local header and content go straight into the
 * package, while its directory record collects in a second buffer that is appended after the last
 * part, followed by the end record. The limits are checked before values are narrowed to the 16
 * and 32 bits of their fields. Part names are written as given, duplicates included.
 */
#include "attachments/office/OfficeArchiveWriter.h"

#include "base/Errors.h"

#include <array>

namespace {

constexpr qint64 limit32 = 4294967295LL;

// Holds the effect of eight bitwise CRC steps for each byte value, so that crc32 needs one lookup
// per byte. Built once, on first use.
const std::array<quint32, 256>& crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Low byte first, as ZIP requires, whatever the byte order of the machine.
void put16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

[[noreturn]] void tooLarge()
{
    throw WorkspaceError(QStringLiteral("文件太大，无法导出。"));
}

}  // namespace

namespace officearchivewriter {

// The register starts with all bits set and is inverted at the end, so empty input gives 0.
quint32 crc32(QByteArrayView bytes)
{
    const auto& table = crcTable();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray make(const QList<Part>& parts)
{
    if (parts.size() > 65535)
        tooLarge();
    QByteArray package;
    QByteArray central;
    for (const Part& part : parts) {
        const QByteArray name = part.name.toUtf8();
        const QByteArray content = part.xml.toUtf8();
        // Taken before anything is appended, as the directory must point at the local header's
        // signature.
        const qint64 offset = package.size();
        if (offset > limit32 || qint64(content.size()) > limit32 || name.size() > 65535)
            tooLarge();
        // These 26 bytes are identical in the local header and the directory record, so they are
        // built once. With the 4-byte signature they make the 30-byte local header; field order
        // matters.
        QByteArray shared;
        put16(shared, 20);  // version needed
        put16(shared, 0);   // flags
        put16(shared, 0);   // stored
        put16(shared, 0);   // time 00:00
        put16(shared, 33);  // 1980-01-01
        put32(shared, crc32(content));
        // Compressed and uncompressed size are equal because the content is stored.
        put32(shared, quint32(content.size()));
        put32(shared, quint32(content.size()));
        put16(shared, quint32(name.size()));
        put16(shared, 0);  // extra field

        package.append("PK\x03\x04", 4);
        package.append(shared);
        package.append(name);
        package.append(content);

        central.append("PK\x01\x02", 4);
        put16(central, 20);  // version made by
        central.append(shared);
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, quint32(offset));
        central.append(name);
    }
    const qint64 centralOffset = package.size();
    // The 22 is the length of the end record that follows the directory.
    if (centralOffset > limit32 || qint64(central.size()) > limit32 || centralOffset + central.size() + 22 > limit32)
        tooLarge();
    package.append(central);
    package.append("PK\x05\x06", 4);
    put16(package, 0);
    put16(package, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same here.
    put16(package, quint32(parts.size()));
    put16(package, quint32(parts.size()));
    put32(package, quint32(central.size()));
    put32(package, quint32(centralOffset));
    put16(package, 0);
    return package;
}

}  // namespace officearchivewriter
