#pragma once

#include <QByteArray>

namespace httprequestframing {

// Whether buffer holds a whole request: its headers and the body its Content-Length names.
inline bool complete(const QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(end).split('\n'))
        if (line.trimmed().toLower().startsWith("content-length:"))
            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return buffer.size() >= end + 4 + length;
}

}  // namespace httprequestframing
