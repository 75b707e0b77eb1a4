#pragma once

#include <QString>

namespace StudioSource {

// The text with every line that holds a credential-like assignment, a bearer
// token, a well-known vendor token, a URL's user information or a line of a
// private-key block replaced by "[敏感内容已隐藏]". Keeps the line count
// (after CR LF became LF). Never fails.
QString redacted(const QString& text);

// The marker a cut text ends with (32 UTF-8 bytes).
inline constexpr char16_t kLimitMarker[] = u"\n[… 已截取部分内容 …]";

// text when its UTF-8 form fits bytes; otherwise, for a budget of at least 33
// bytes, a prefix cut between characters followed by the marker, never longer
// than bytes; the empty text for a smaller budget.
QString limit(const QString& text, qsizetype bytes);

}  // namespace StudioSource
