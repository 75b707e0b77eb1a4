#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The scripts the in-app browser runs in its pages, and how their arguments
// and answers cross: every value goes in as a JSON literal, never as script
// text, and a thrown error comes back as BrowserScriptError.
namespace browserscripts {

using Arguments = QList<std::pair<QString, QJsonValue>>;

// value as a script literal; U+2028 and U+2029 escaped.
QString literal(const QJsonValue& value);
// One self-invoking script: the cursor script (when withCursor), then body,
// inside a function whose parameters are the argument names, called with the
// values; the answer wrapped so that a thrown error is told apart.
QString invocation(const QString& body, const Arguments& arguments, bool withCursor);
// The answer of an invocation; throws BrowserScriptError for a thrown error.
QJsonValue unwrap(const QJsonValue& answer);

// The text of cursor.js, read once; a routine that draws nothing when it is missing.
const QString& cursorScript();
// Reads the cursor script again, from path when given (tests).
void reloadCursorScript(const std::optional<QString>& path = std::nullopt);

// The page scripts shared with the browser extension (its folder's
// page-reading.js and page-controls.js), as function bodies.
const QString& readingBody();
const QString& listingBody();  // expected, snapshot
const QString& actionBody();   // id, expected, filling, value, preview
extern const QString feedbackBody;  // phase

}  // namespace browserscripts
