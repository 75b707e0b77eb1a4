/*
 * Measures text and marker in UTF-8 bytes first, so a budget the marker alone fills yields
 * nothing.
 */
#include "base/MarkedLimit.h"

#include "base/Text.h"

namespace markedlimit {

QString limit(const QString& text, qsizetype bytes)
{
    const QStringView marker(kMarker);
    if (text::utf8Size(text) <= bytes)
        return text;
    if (bytes <= text::utf8Size(marker))
        return {};
    return text::cutToUtf8Bytes(text, bytes, marker);
}

}  // namespace markedlimit
