#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QMimeData;

// One pasted or dropped item for the draft: a file, or image data with the
// file name it is to carry.
struct ComposerAttachmentInput {
    enum class Kind { file, pixels };
    Kind kind = Kind::file;
    QString path;  // the file, or where the image is to be written
    QByteArray data;

    bool operator==(const ComposerAttachmentInput&) const = default;

    // The regular files named by the data (each once); else its images;
    // else a one-line path of an existing file with a document, code or image
    // extension. Empty when there is nothing to attach.
    static QList<ComposerAttachmentInput> from(const QMimeData& data);
    // Whether the data offers anything from() may take (for drag feedback).
    static bool offers(const QMimeData& data);
    static bool acceptedExtension(const QString& suffix);
};
