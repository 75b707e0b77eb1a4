#pragma once

#include "store/Attachment.h"

#include <QImage>
#include <QString>
#include <optional>
#include <variant>

// Where a chat image shown as a tile comes from: a draft's prepared image
// (not saved yet) or the file of a saved chat image.
struct ScreenshotSource {
    std::variant<PreparedChatImage, QString> value;  // draft, or the saved file's path

    static ScreenshotSource draft(PreparedChatImage image) { return {std::move(image)}; }
    static ScreenshotSource saved(QString path) { return {std::move(path)}; }
    bool isDraft() const { return std::holds_alternative<PreparedChatImage>(value); }

    // maxPixel given: a draft's thumbnail as it is, else a thumbnail with the stored
    // orientation applied. None: the first image at full size, orientation not applied.
    // A null image when nothing could be decoded. Any thread.
    QImage decode(std::optional<int> maxPixel) const;
};
