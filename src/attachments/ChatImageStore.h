#pragma once

#include "skins/SkinChanges.h"
#include "store/Attachment.h"
#include "store/ChatImageFiles.h"

#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

struct Message;

// The one writer and reader of chat image files: one file per image in the
// folder "chat-images" beside workspace.json, named by the image's id, never
// overwritten. Synchronous; plain value over a folder path.
class ChatImageStore : public ChatImageFiles {
public:
    explicit ChatImageStore(QString folder) : m_folder(std::move(folder)) {}

    static constexpr qint64 maxStored = 3145728;
    static constexpr qsizetype maxFrame = 524288;

    const QString& folder() const { return m_folder; }
    QString path(const ChatImageReference& reference) const;

    // Throws the system's error (FileError) or WorkspaceError; a failed call leaves none of its files behind.
    QList<ChatImageReference> save(const QList<PreparedChatImage>& images) const;
    // Never fails; does nothing when the folder is not a real folder, and
    // deletes only regular files.
    void remove(const QList<ChatImageReference>& references) const override;
    // Copies under new ids; throws like save.
    QList<ChatImageReference> duplicate(const QList<ChatImageReference>& references) const;
    // The model content of a message: its text, or text and image parts.
    QJsonValue content(const Message& message) const;

    // Agent frames, stored as JPEG of at most maxFrame bytes; none on any
    // failure. A data URL is decoded by framedecoder: off the main thread.
    std::optional<ChatImageReference> saveVisualDataURL(const QString& text) const;
    std::optional<ChatImageReference> saveVisualFrame(const QImage& image) const;

    // The sticker place a red frame drawn on the picture points at; none when
    // there is no usable frame or the file cannot be read.
    std::optional<SkinSlot> markedSkinSlot(const ChatImageReference& reference) const;

    static bool isNearlySolid(const QImage& rgbx);
    // The references of a message's stored images; unreadable entries are skipped.
    static QList<ChatImageReference> references(const Message& message);

private:
    void checkFolder() const;
    QByteArray readBytes(const QString& path) const;
    void write(const QString& path, const QByteArray& data) const;

    QString m_folder;
};
