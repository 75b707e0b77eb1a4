#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Turns an event-stream body, fed one byte at a time, into event payloads:
// the "data" values of each event joined with "\n". Lines end at CR, LF or
// CR LF (also when split between feeds); one space after "data:" is dropped;
// a byte-order mark is removed only at the very start.
class ServerSentEventDecoder {
public:
    // The payload of an event this byte completed. Throws WorkspaceError
    // "事件流的 UTF-8 编码无效。" for a line that is not UTF-8.
    std::optional<QString> feed(char byte);
    // The payload a body left without its closing blank line, when it is
    // "[DONE]" or a whole JSON object. Called once at the end; never throws.
    std::optional<QString> finalModelEvent();

private:
    std::optional<QString> endLine();

    QByteArray m_lineBuffer;
    QStringList m_dataLines;
    bool m_afterCarriageReturn = false;
    bool m_atStreamStart = true;
};
