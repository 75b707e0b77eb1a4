#pragma once

#include "trace/ChatImageReference.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

// An attached or captured image, checked, downscaled and encoded (PNG or
// JPEG as the reference's format says), with a decoded preview.
struct PreparedChatImage {
    QImage thumbnail;
    ChatImageReference reference;
    QByteArray data;
};

// One attachment of the composer's draft, identified by its url (the file,
// or the name of pasted pixels): the text sent to the model, or an image.
struct Attachment {
    QUrl url;
    std::variant<QString, PreparedChatImage> payload;
    std::optional<QString> summary;

    bool isImage() const { return std::holds_alternative<PreparedChatImage>(payload); }
    const QString* text() const { return std::get_if<QString>(&payload); }
    const PreparedChatImage* image() const { return std::get_if<PreparedChatImage>(&payload); }
    // The url's last path component.
    QString name() const { return url.fileName(); }
};
