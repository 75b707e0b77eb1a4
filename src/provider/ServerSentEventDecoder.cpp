/*
 * Cuts an event stream into lines and gathers their data values until a blank line completes an
 * event. Single bytes through feed() and chunks through push() and next() meet in endLine(),
 * sharing the unfinished line and the mark of a preceding CR. What is left when the body stops
 * goes through finalModelEvent().
 */
#include "provider/ServerSentEventDecoder.h"

#include "base/Errors.h"
#include "base/Text.h"

#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>

std::optional<QString> ServerSentEventDecoder::feed(char byte)
{
    // The CR already ended the line. Taking this LF as another line end would add a blank line and
    // close the event too early.
    if (byte == '\n' && m_afterCarriageReturn) {
        m_afterCarriageReturn = false;
        return std::nullopt;
    }
    m_afterCarriageReturn = byte == '\r';
    if (byte == '\r' || byte == '\n')
        return endLine(m_lineBuffer);
    m_lineBuffer.append(byte);
    // Checked for each byte, so a line that never ends fails at the limit and does not grow on.
    holdLine(m_lineBuffer.size());
    return std::nullopt;
}

// A negative limit means none. With a limit of 100 and 80 bytes of data lines held, a line of 20
// bytes passes and one of 21 throws.
void ServerSentEventDecoder::holdLine(qsizetype bytes) const
{
    if (m_maxEventBytes >= 0 && m_dataBytes + bytes > m_maxEventBytes)
        throw WorkspaceError(QStringLiteral("模型回复过大。"));
}

void ServerSentEventDecoder::push(QByteArrayView bytes)
{
    // The buffer is emptied only when fully read; otherwise m_read must keep pointing at the same
    // unread byte.
    if (m_read >= m_pending.size()) {
        m_pending.clear();
        m_read = 0;
    }
    m_pending.append(bytes);
}

std::optional<QString> ServerSentEventDecoder::next()
{
    const char* data = m_pending.constData();
    const qsizetype size = m_pending.size();
    while (m_read < size) {
        if (m_afterCarriageReturn && data[m_read] == '\n') {
            m_afterCarriageReturn = false;
            ++m_read;
            continue;
        }
        const char* begin = data + m_read;
        const char* end = std::find_if(begin, data + size, [](char c) { return c == '\r' || c == '\n'; });
        if (end == data + size) {
            // The line goes on in later bytes.
            m_lineBuffer.append(begin, end - begin);
            m_afterCarriageReturn = false;
            m_read = size;
            holdLine(m_lineBuffer.size());
            break;
        }
        m_afterCarriageReturn = *end == '\r';
        // Moved past the line before endLine() can throw, so the next call goes on with the
        // following line.
        m_read = end + 1 - data;
        std::optional<QString> payload;
        if (m_lineBuffer.isEmpty()) {
            // A line that lies whole in the chunk is read in place; only one split between chunks
            // is joined in m_lineBuffer.
            payload = endLine(QByteArrayView(begin, end));
        } else {
            m_lineBuffer.append(begin, end - begin);
            payload = endLine(m_lineBuffer);
        }
        if (payload)
            return payload;
    }
    return std::nullopt;
}

// The view may point into m_lineBuffer, so the buffer is cleared only on leaving. The guard does
// this on a throw too, which keeps a bad line from sticking to the next.
std::optional<QString> ServerSentEventDecoder::endLine(QByteArrayView bytes)
{
    struct Reset {
        ServerSentEventDecoder* decoder;
        ~Reset()
        {
            decoder->m_lineBuffer.clear();
            decoder->m_atStreamStart = false;
        }
    } reset{this};

    if (bytes.isEmpty()) {
        if (m_dataLines.isEmpty())
            return std::nullopt;
        QString joined = m_dataLines.size() == 1 ? m_dataLines.first() : m_dataLines.join(QLatin1Char('\n'));
        m_dataLines.clear();
        m_dataBytes = 0;
        // An event whose only data line is empty yields nothing.
        if (joined.isEmpty())
            return std::nullopt;
        return joined;
    }
    // Stateless makes a character cut off at the line's end an error. The byte-order mark is kept
    // by the decoder so that it can be dropped below on the first line alone.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString line = decoder.decode(bytes);
    if (decoder.hasError())
        throw WorkspaceError(QStringLiteral("事件流的 UTF-8 编码无效。"));
    if (m_atStreamStart && line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    if (line == QStringLiteral("data")) {
        m_dataLines.append(QString());
    } else if (line.startsWith(QStringLiteral("data:"))) {
        // The count takes the raw line, "data:" included, and is checked before the line is
        // stored.
        holdLine(bytes.size());
        m_dataBytes += bytes.size();
        // "data: x" and "data:x" both give "x"; "data:  x" keeps its second space.
        const qsizetype from = line.size() > 5 && line.at(5) == QLatin1Char(' ') ? 6 : 5;
        m_dataLines.append(line.size() == from ? QString() : line.mid(from));
    }
    return std::nullopt;
}

std::optional<QString> ServerSentEventDecoder::finalModelEvent()
{
    if (!m_lineBuffer.isEmpty()) {
        try {
            // The result can be ignored: a line that is not empty only adds data, and a payload
            // comes from a blank line.
            endLine(m_lineBuffer);
        } catch (const WorkspaceError&) {
            return std::nullopt;
        }
    }
    const QString joined = m_dataLines.join(QLatin1Char('\n'));
    if (text::trimmed(joined) == QStringLiteral("[DONE]"))
        return joined;
    if (joined.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(joined.toUtf8(), &error);
    // A body cut off in mid-event, such as {"a":1 without its brace, does not parse and is
    // dropped.
    if (error.error == QJsonParseError::NoError && document.isObject())
        return joined;
    return std::nullopt;
}
