#pragma once

#include "store/Attachment.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <optional>

class QMimeData;

// One pasted or dropped item before it is read: a local regular file, or
// encoded image bytes with a generated name (no file is written for them).
struct ComposerAttachmentInput {
    enum class Kind { file, pixels };
    Kind kind = Kind::file;
    QUrl url;  // the file, or a name in the temporary folder for pixels
    QByteArray data;

    bool operator==(const ComposerAttachmentInput&) const = default;

    static ComposerAttachmentInput file(const QUrl& url) { return {Kind::file, url, {}}; }

    // The regular files the data names (each once); else its image; else the
    // one acceptable file path of its plain text. Empty when nothing can be attached.
    static QList<ComposerAttachmentInput> from(const QMimeData& data);
    // Why local items the data names could not be attached, one line each: an
    // item that is not a regular file (a FIFO, a device) or a path too long
    // to open. Empty when none was refused so.
    static QString refusal(const QMimeData& data);
    // The MIME types a drop may bring, and whether the data offers one of them.
    static const QStringList& dropTypes();
    static bool offers(const QMimeData& data);
    // The file a pasted text names, when it names exactly one acceptable file.
    static std::optional<QUrl> filePath(const QString& text);
    // The regular file url designates (symbolic links resolved), or none.
    static std::optional<QUrl> regularFile(const QUrl& url);

    // Reads the input through the attachment reader; throws its errors. Blocks.
    Attachment read() const;
};
