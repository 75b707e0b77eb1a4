/*
 * Inflates a response body piece by piece with zlib, appending to the caller's buffer, or copies
 * it through when the constructor made no stream. Pieces go to decode() in order and finish() is
 * asked after the last one. zlib is set up only when the first bytes arrive, because they decide
 * the format, and a failure is remembered so that later pieces are refused.
 */
#include "provider/HttpContentDecoder.h"

#include <zlib.h>

// Owns the zlib state; open records that inflateInit2 succeeded, since inflateEnd may only follow
// that.
struct HttpContentDecoder::Stream {
    z_stream z{};
    bool open = false;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

HttpContentDecoder::HttpContentDecoder(const QByteArray& coding, qint64 safetyThreshold)
    : m_safetyThreshold(safetyThreshold)
{
    const QByteArray name = coding.trimmed().toLower();
    if (name == "gzip" || name == "x-gzip") {
        m_stream = std::make_unique<Stream>();
    } else if (name == "deflate") {
        m_stream = std::make_unique<Stream>();
        m_deflate = true;
    }
}

HttpContentDecoder::~HttpContentDecoder() = default;

bool HttpContentDecoder::decode(QByteArrayView piece, QByteArray& out)
{
    if (!m_stream) {
        out.append(piece);
        return true;
    }
    if (m_broken)
        return false;
    if (piece.isEmpty())
        return true;
    if (!m_started) {
        // "deflate" is meant to be zlib-wrapped, but some servers send it raw;
        // the first two bytes tell.
        QByteArray start;
        if (m_deflate) {
            m_prefix.append(piece);
            if (m_prefix.size() < 2)
                return true;
            // piece is only a view, so start is declared outside this block to keep the joined
            // bytes alive through decodeStarted().
            start = std::exchange(m_prefix, QByteArray());
            piece = start;
        }
        m_started = true;
        // 15 is the largest window; adding 32 makes zlib detect a gzip or zlib header itself.
        int bits = 15 + 32;
        // A zlib header has method 8 in its low four bits and is a multiple of 31 as a big-endian
        // number: 0x78 0x9C is 30876 = 31 * 996, so 15 is used. Otherwise -15 selects raw deflate.
        if (m_deflate)
            bits = (quint8(piece[0]) & 0x0f) == 8 && ((quint8(piece[0]) << 8) | quint8(piece[1])) % 31 == 0 ? 15 : -15;
        if (inflateInit2(&m_stream->z, bits) != Z_OK) {
            m_broken = true;
            return false;
        }
        m_stream->open = true;
        return decodeStarted(piece, out);
    }
    return decodeStarted(piece, out);
}

bool HttpContentDecoder::decodeStarted(QByteArrayView piece, QByteArray& out)
{
    if (m_ended)
        return true;  // bytes after the end of the stream are dropped
    z_stream& z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = uInt(piece.size());
    char buffer[16384];
    // A full buffer may leave output inside zlib, so the loop goes on even with no input left;
    // Z_BUF_ERROR then means nothing remained.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        // 10 MiB out of 262144 coded bytes is exactly 40 times and passes; out of 200000 it is
        // refused. The buffer that crossed the limit is already in out.
        if (m_safetyThreshold >= 0 && qint64(z.total_out) >= m_safetyThreshold &&
            qint64(z.total_out) > maxRatio * qint64(z.total_in)) {
            m_broken = true;
            return false;
        }
        if (result == Z_STREAM_END) {
            m_ended = true;
            return true;
        }
        if (result == Z_BUF_ERROR)
            return true;  // wants more input
        if (result != Z_OK) {
            m_broken = true;
            return false;
        }
    } while (z.avail_out == 0 || z.avail_in > 0);
    return true;
}

bool HttpContentDecoder::finish() const
{
    // An empty body is complete, but a lone deflate byte still waiting in m_prefix is not.
    return !m_stream || (!m_broken && (m_ended || (!m_started && m_prefix.isEmpty())));
}
