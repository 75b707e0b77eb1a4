/*
 * Assembles a ZIP archive in memory, appending each entry's local header and payload while a
 * second buffer collects the central directory. That directory goes in last, since it records
 * where each local header began. Fields common to both headers are built once per entry, so the
 * two copies agree.
 */
#include "ZipBuilder.h"

#include <zlib.h>

namespace {

void put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

// Negative window bits give a bare deflate stream without zlib's header and checksum, as ZIP
// method 8 expects. The deflateBound size lets one Z_FINISH call complete the stream.
QByteArray rawDeflate(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray buildZip(const QList<ZipEntry>& entries)
{
    QByteArray package;
    QByteArray central;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const QByteArray stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        // A declared size replaces only the uncompressed size; the stored size and the CRC still
        // come from the real bytes.
        const quint32 size = entry.declaredSize.value_or(quint32(entry.data.size()));
        // Read before this entry is appended, so the first entry gets 0.
        const quint32 offset = quint32(package.size());
        QByteArray shared;
        put16(shared, 20);
        put16(shared, 0);
        put16(shared, entry.deflate ? 8 : 0);
        put16(shared, 0);
        put16(shared, 33);
        put32(shared, quint32(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size()))));
        put32(shared, quint32(stored.size()));
        put32(shared, size);
        put16(shared, quint32(name.size()));
        put16(shared, 0);
        package.append("PK\x03\x04", 4).append(shared).append(name).append(stored);
        central.append("PK\x01\x02", 4);
        put16(central, 20);
        central.append(shared);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.append(name);
    }
    // Read before the append below, which would move it past the directory.
    const quint32 centralOffset = quint32(package.size());
    package.append(central);
    package.append("PK\x05\x06", 4);
    put16(package, 0);
    put16(package, 0);
    put16(package, quint32(entries.size()));
    put16(package, quint32(entries.size()));
    put32(package, quint32(central.size()));
    put32(package, centralOffset);
    put16(package, 0);
    return package;
}
