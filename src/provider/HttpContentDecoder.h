#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

// Undoes a gzip or deflate Content-Encoding as the body arrives; any other
// coding (or none) passes through as it is. Past safetyThreshold decoded
// bytes (the request's decompressedSafetyCheckThreshold, as the network
// manager checks it; -1: never) a body that grew more than maxRatio times
// its coded size is refused as an archive bomb.
class HttpContentDecoder {
public:
    static constexpr qint64 defaultSafetyThreshold = 10 * 1024 * 1024;
    static constexpr qint64 maxRatio = 40;

    // coding: the response's Content-Encoding header.
    explicit HttpContentDecoder(const QByteArray& coding, qint64 safetyThreshold = defaultSafetyThreshold);
    ~HttpContentDecoder();
    HttpContentDecoder(const HttpContentDecoder&) = delete;
    HttpContentDecoder& operator=(const HttpContentDecoder&) = delete;

    // The decoded bytes of the next piece; false once the data is corrupt.
    bool decode(QByteArrayView piece, QByteArray& out);
    // The body has ended: false when its compressed stream had not.
    bool finish() const;
    bool active() const { return bool(m_stream); }

private:
    bool decodeStarted(QByteArrayView piece, QByteArray& out);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    qint64 m_safetyThreshold;
    bool m_deflate = false;
    bool m_started = false;
    bool m_ended = false;
    bool m_broken = false;
    QByteArray m_prefix;  // the first byte of a deflate body, until the second comes
};
