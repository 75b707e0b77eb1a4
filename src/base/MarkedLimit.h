#pragma once

#include <QString>

namespace markedlimit {

// The marker a cut text ends with (32 UTF-8 bytes).
inline constexpr char16_t kMarker[] = u"\n[… 已截取部分内容 …]";

// text when its UTF-8 form fits bytes; otherwise, for a budget of at least 33
// bytes, a prefix cut between characters followed by the marker, never longer
// than bytes; the empty text for a smaller budget.
QString limit(const QString& text, qsizetype bytes);

}  // namespace markedlimit
