/*
 * Parses one HTTP response as a state machine that goes from head through body to done or failed.
 * feed() collects bytes in m_pending, and the helpers take only complete lines or counted bytes
 * from it, so a step that runs short returns and the next feed() resumes it. The end of the head
 * selects the body framing, and unframed bytes gather in m_body until the caller takes them. Both
 * end states are final, and bytes left over after the response rule out reusing the connection.
 */
#include "provider/HttpResponseParser.h"

namespace {

// Compares whole list items, so "close" is found in "close, Upgrade" but not in "closed".
bool hasToken(const QByteArray& value, QByteArrayView token)
{
    for (const QByteArray& part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A decimal Content-Length; -1 when it is not one.
qint64 decimal(const QByteArray& text)
{
    // Eighteen digits stay below the qint64 maximum of about 9.2e18, so the sum cannot overflow.
    // Signs are refused as non-digits.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A chunk size in hex, before any extension; -1 when it is not one.
qint64 chunkSize(const QByteArray& line)
{
    const qsizetype semicolon = line.indexOf(';');
    QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
    // Leading zeros go before the length check so that padding does not count against it; one
    // digit is kept for "0".
    while (digits.size() > 1 && digits.startsWith('0'))
        digits.remove(0, 1);
    // Fifteen hex digits are 60 bits, which fit a qint64. "1A;x=y" is cut to "1A" and gives 1 * 16
    // + 10 = 26.
    if (digits.isEmpty() || digits.size() > 15)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

// Repeated headers are joined with commas, so the list checks in startBody() see every copy.
QByteArray HttpResponseParser::header(QByteArrayView name) const
{
    QByteArray joined;
    for (const auto& [key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!joined.isEmpty())
            joined += ", ";
        joined += value;
    }
    return joined;
}

// Drops the unparsed input, but leaves m_body, so bytes parsed before the failure can still be
// taken.
void HttpResponseParser::fail(Failure failure)
{
    m_state = State::failed;
    m_failure = failure;
    m_pending.clear();
    m_keepAlive = false;
}

// Moves what is pending of the counted bytes left into the body; true once none are left.
bool HttpResponseParser::takeCounted()
{
    // With 10 bytes left and 4 pending, 4 are moved, m_left becomes 6 and the result is false.
    const qsizetype n = qsizetype(std::min<qint64>(m_left, m_pending.size()));
    m_body.append(m_pending.constData(), n);
    m_pending.remove(0, n);
    m_left -= n;
    return m_left == 0;
}

bool HttpResponseParser::takeLine(QByteArray& line)
{
    // The limit is on a line's text; its line end is not counted.
    const qsizetype end = m_pending.indexOf('\n');
    // Without a line end yet, the text so far is measured, so an endless line fails early instead
    // of filling memory. A trailing '\r' is left out because it may be half of the line end; a
    // bare '\n' is accepted too.
    const qsizetype ending = end < 0 ? m_pending.size() : end;
    const qsizetype text = ending > 0 && m_pending.at(ending - 1) == '\r' ? ending - 1 : ending;
    if (text > maxLineBytes) {
        fail(Failure::malformed);
        return false;
    }
    // False means either more bytes are needed or the parser has failed; callers return in both
    // cases.
    if (end < 0)
        return false;
    line = m_pending.left(text);
    m_pending.remove(0, end + 1);
    return true;
}

void HttpResponseParser::feed(QByteArrayView bytes)
{
    if (m_state == State::done) {
        if (!bytes.isEmpty())
            m_keepAlive = false;
        return;
    }
    if (m_state == State::failed)
        return;
    m_pending.append(bytes);
    for (;;) {
        // Another round runs only after a state change, such as head to body, so body bytes that
        // came with the head are handled in the same call.
        const State before = m_state;
        if (m_state == State::head) {
            parseHead();
        } else if (m_state == State::body) {
            switch (m_framing) {
            case Framing::length:
                if (takeCounted())
                    m_state = State::done;
                break;
            case Framing::untilClose:
                // The state stays body here, because only close() can end this framing.
                m_body += m_pending;
                m_pending.clear();
                break;
            case Framing::chunked: parseChunked(); break;
            case Framing::none: m_state = State::done; break;
            }
        }
        if (m_state == State::done && !m_pending.isEmpty()) {
            m_keepAlive = false;
            m_pending.clear();
        }
        if (m_state == before || m_state == State::done || m_state == State::failed)
            return;
    }
}

void HttpResponseParser::parseHead()
{
    QByteArray line;
    while (m_state == State::head) {
        // Counts an unfinished line towards the head limit instead of waiting for its end.
        if (m_headBytes + m_pending.size() > maxHeadBytes && !m_pending.contains('\n')) {
            fail(Failure::malformed);
            return;
        }
        if (!takeLine(line))
            return;
        m_headBytes += line.size() + 2;
        if (m_headBytes > maxHeadBytes) {
            fail(Failure::malformed);
            return;
        }
        if (!headLine(line))
            return;
    }
}

// False once the head is refused.
bool HttpResponseParser::headLine(const QByteArray& line)
{
    if (m_statusLine) {
        if (line.isEmpty())
            return true;  // stray empty lines before the status line are skipped
        // "HTTP/1.1 200 OK"
        if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ' ||
            (line.size() > 12 && line.at(12) != ' ')) {
            fail(Failure::malformed);
            return false;
        }
        // The checks above fix the layout: minor version at 7, a space at 8, the status at 9 to
        // 11, then a space or the end. "200" builds up as 2, 20, 200.
        int status = 0;
        for (int i = 9; i < 12; ++i) {
            const char c = line.at(i);
            if (c < '0' || c > '9') {
                fail(Failure::malformed);
                return false;
            }
            status = status * 10 + (c - '0');
        }
        if (status < 100) {
            fail(Failure::malformed);
            return false;
        }
        m_status = status;
        m_http10 = line.at(7) == '0';
        m_statusLine = false;
        return true;
    }
    if (line.isEmpty()) {
        // After an interim answer the state is still head, so true lets parseHead() go on to the
        // next status line.
        startBody();
        return m_state != State::failed;
    }
    if (line.at(0) == ' ' || line.at(0) == '\t') {
        // A folded line continues the last header.
        if (m_headers.isEmpty()) {
            fail(Failure::malformed);
            return false;
        }
        m_headers.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon < 0 ? QByteArray() : line.left(colon).trimmed();
    if (name.isEmpty()) {
        fail(Failure::malformed);
        return false;
    }
    // Only the first colon separates, so a value such as "a:80" stays whole.
    m_headers.append({name, line.mid(colon + 1).trimmed()});
    return true;
}

void HttpResponseParser::startBody()
{
    if (m_status < 200) {
        // After 101 the connection speaks another protocol, so no final HTTP answer would follow.
        if (m_status == 101) {
            fail(Failure::malformed);
            return;
        }
        // An interim answer; the real one follows.
        m_statusLine = true;
        // The interim headers are dropped and the byte count restarts, so the final head has its
        // full allowance.
        m_status = 0;
        m_headers.clear();
        m_headBytes = 0;
        return;
    }
    m_headDone = true;
    const QByteArray connection = header("Connection");
    // HTTP/1.0 closes unless told to keep alive; HTTP/1.1 keeps alive unless told to close.
    m_keepAlive = m_http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
    m_state = State::body;
    if (m_headRequest || m_status == 204 || m_status == 304) {
        m_framing = Framing::none;
        m_state = State::done;
        return;
    }
    // Looked at before Content-Length, which is ignored when a transfer coding is present.
    const QByteArray coding = header("Transfer-Encoding").trimmed();
    if (!coding.isEmpty() && coding.compare("identity", Qt::CaseInsensitive) != 0) {
        // Only a final "chunked" marks where the body ends: "gzip, chunked" is read in chunks,
        // "chunked, gzip" until the close.
        const QByteArray last = coding.split(',').constLast().trimmed();
        if (last.compare("chunked", Qt::CaseInsensitive) == 0) {
            m_framing = Framing::chunked;
        } else {
            m_framing = Framing::untilClose;
            m_keepAlive = false;
        }
        return;
    }
    const QByteArray length = header("Content-Length");
    if (!length.isEmpty()) {
        qint64 value = -1;
        // Repeated lengths must agree: "5, 5" gives 5, while "5, 6" is malformed.
        for (const QByteArray& part : length.split(',')) {
            const qint64 one = decimal(part.trimmed());
            if (one < 0 || (value >= 0 && one != value)) {
                fail(Failure::malformed);
                return;
            }
            value = one;
        }
        m_framing = Framing::length;
        m_left = value;
        // Finished at once, as no further byte may come to trigger it.
        if (value == 0)
            m_state = State::done;
        return;
    }
    m_framing = Framing::untilClose;
    m_keepAlive = false;
}

// Cycles through size, data and dataEnd until a size of 0 leads to the trailer. For
// "5\r\nhello\r\n0\r\n\r\n" it takes 5 bytes, an empty line, the size 0 and the empty line that
// ends the body.
void HttpResponseParser::parseChunked()
{
    QByteArray line;
    for (;;) {
        switch (m_chunkStep) {
        case ChunkStep::size: {
            if (!takeLine(line))
                return;
            const qint64 size = chunkSize(line);
            if (size < 0) {
                fail(Failure::malformed);
                return;
            }
            m_left = size;
            m_chunkStep = size == 0 ? ChunkStep::trailer : ChunkStep::data;
            // Reused here to count trailer bytes, so it starts again from zero.
            m_headBytes = 0;
            break;
        }
        case ChunkStep::data: {
            // Without this return the loop would spin, since takeCounted() makes no progress on
            // empty input.
            if (m_pending.isEmpty())
                return;
            if (takeCounted())
                m_chunkStep = ChunkStep::dataEnd;
            break;
        }
        case ChunkStep::dataEnd:
            if (!takeLine(line))
                return;
            if (!line.isEmpty()) {
                fail(Failure::malformed);
                return;
            }
            m_chunkStep = ChunkStep::size;
            break;
        case ChunkStep::trailer:
            // Trailer fields are read past and dropped.
            if (!takeLine(line))
                return;
            m_headBytes += line.size() + 2;
            if (m_headBytes > maxHeadBytes) {
                fail(Failure::malformed);
                return;
            }
            if (line.isEmpty()) {
                m_state = State::done;
                return;
            }
            break;
        }
    }
}

void HttpResponseParser::close()
{
    if (m_state == State::body && m_framing == Framing::untilClose) {
        m_state = State::done;
        m_keepAlive = false;
        return;
    }
    // A response already done or failed is left alone, so the first failure reason stays.
    if (m_state == State::head || m_state == State::body)
        fail(Failure::cutShort);
}
