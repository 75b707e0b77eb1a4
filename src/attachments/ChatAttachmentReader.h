#pragma once

#include "attachments/document/ChatDocument.h"
#include "store/Attachment.h"

#include <QByteArray>
#include <QUrl>

// Turns a picked, dropped or pasted file, or pasted image bytes, into one
// composer attachment: document text first, then a supported image, then
// plain UTF-8 text. Blocks its thread; run it off the main thread.
namespace chatattachmentreader {

inline constexpr qint64 maxFile = 33554432;
inline constexpr qsizetype maxPlainText = 1048576;
inline constexpr qsizetype maxPasted = 67108864;

// Throws WorkspaceError (or FileError for a file that cannot be read).
Attachment read(const QUrl& url, const chatdocument::Recognizer& recognize = {},
                const CancellationToken& cancel = CancellationToken::none());
Attachment screenshot(const QByteArray& data, const QUrl& name);

}  // namespace chatattachmentreader
