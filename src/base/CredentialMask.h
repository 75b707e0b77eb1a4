#pragma once

#include <QString>

namespace credentialmask {

// The text with every line that holds a credential-like assignment, a bearer
// token, a well-known vendor token, a URL's user information or a line of a
// private-key block replaced by "[敏感内容已隐藏]". Keeps the line count
// (after CR LF became LF). Never fails.
QString redacted(const QString& text);

}  // namespace credentialmask
