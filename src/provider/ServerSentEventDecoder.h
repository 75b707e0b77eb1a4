#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

// Turns an event-stream body into event payloads: the "data" values of each
// event joined with "\n". Lines end at CR, LF or CR LF (also when split
// between feeds); one space after "data:" is dropped; a byte-order mark is
// removed only at the very start. Bytes come one at a time (feed) or as the
// chunk that arrived (push, then next until it gives nothing).
class ServerSentEventDecoder {
public:
    ServerSentEventDecoder() = default;
    // An event whose data lines, with the line still coming, hold more than
    // maxEventBytes fails the read with WorkspaceError "模型回复过大。".
    explicit ServerSentEventDecoder(qsizetype maxEventBytes) : m_maxEventBytes(maxEventBytes) {}

    // The payload of an event this byte completed. Throws WorkspaceError
    // "事件流的 UTF-8 编码无效。" for a line that is not UTF-8.
    std::optional<QString> feed(char byte);
    // Bytes after those pushed before; next() reads their lines. Not mixed
    // with feed while pushed bytes are unread.
    void push(QByteArrayView bytes);
    // The next payload the pushed bytes complete, line by line; nothing once
    // they are read. Throws like feed for a line that is not UTF-8, which is
    // then passed over.
    std::optional<QString> next();
    // The payload a body left without its closing blank line, when it is
    // "[DONE]" or a whole JSON object. Called once at the end; never throws.
    std::optional<QString> finalModelEvent();

private:
    std::optional<QString> endLine(QByteArrayView line);
    void holdLine(qsizetype bytes) const;

    QByteArray m_pending;
    qsizetype m_read = 0;
    QByteArray m_lineBuffer;
    QStringList m_dataLines;
    qsizetype m_dataBytes = 0;  // the bytes of m_dataLines' lines
    qsizetype m_maxEventBytes = -1;
    bool m_afterCarriageReturn = false;
    bool m_atStreamStart = true;
};
