#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

// Reads one HTTP/1.1 response as its bytes arrive, split anywhere: the status
// line and headers, then a chunked, Content-Length or close-delimited body.
// Interim 1xx answers are skipped. The body comes out unframed but still in
// its Content-Encoding.
class HttpResponseParser {
public:
    enum class State { head, body, done, failed };
    enum class Failure { none, malformed, cutShort };

    // A response to HEAD has no body whatever its headers say.
    explicit HttpResponseParser(bool headRequest = false) : m_headRequest(headRequest) {}

    // Takes the next bytes of the connection.
    void feed(QByteArrayView bytes);
    // The peer closed the connection: ends a close-delimited body, fails any other unfinished response.
    void close();

    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    bool hasHead() const { return m_headDone; }
    int status() const { return m_status; }
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    QByteArray header(QByteArrayView name) const;
    // Body bytes parsed since the last call.
    QByteArray takeBody() { return std::exchange(m_body, QByteArray()); }
    // The connection may carry another request once this response is done.
    bool reusable() const { return m_state == State::done && m_keepAlive && m_pending.isEmpty(); }

    // Longest head taken, line ends counted as two bytes, and longest line text (a
    // header, a chunk size with its extensions, a trailer), line end not counted.
    static constexpr qsizetype maxHeadBytes = 256 * 1024;
    static constexpr qsizetype maxLineBytes = 8 * 1024;

private:
    enum class Framing { none, length, chunked, untilClose };
    enum class ChunkStep { size, data, dataEnd, trailer };

    void fail(Failure failure);
    // The next line of m_pending without its end, or false when it has not ended yet.
    bool takeLine(QByteArray& line);
    bool takeCounted();
    void parseHead();
    bool headLine(const QByteArray& line);
    void startBody();
    void parseChunked();

    bool m_headRequest;
    State m_state = State::head;
    Failure m_failure = Failure::none;
    QByteArray m_pending;
    qsizetype m_headBytes = 0;
    bool m_statusLine = true;
    bool m_headDone = false;
    int m_status = 0;
    bool m_http10 = false;
    bool m_keepAlive = true;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    Framing m_framing = Framing::none;
    ChunkStep m_chunkStep = ChunkStep::size;
    qint64 m_left = 0;  // body or chunk bytes still to come
    QByteArray m_body;
};
