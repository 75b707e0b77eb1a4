#pragma once

#include <QUrl>

// Links to web pages on this computer (an HTML file the assistant wrote),
// mapped to a file address that is safe to hand to the browser.
namespace localweblink {

// A file URL, or a scheme-less, host-less absolute path, ending in .html, .htm or .xhtml.
bool handles(const QUrl& url);

// The file address to open, with the link's query and fragment. Throws
// WorkspaceError with a ready message for a link that is not a readable
// local page.
QUrl destination(const QUrl& url);

}  // namespace localweblink
