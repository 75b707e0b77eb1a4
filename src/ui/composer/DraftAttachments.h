#pragma once

#include "ui/composer/ComposerAttachmentInput.h"

#include <QMap>
#include <QObject>
#include <QUuid>
#include <optional>

// One attachment of a draft: the file (its identity), whether it is an
// image, and a short description line when one is known.
struct DraftAttachment {
    QString path;
    bool image = false;
    std::optional<QString> summary;
    bool operator==(const DraftAttachment&) const = default;
};

// The attachments of each conversation's draft (the key none: no conversation
// selected), kept beside the draft text until they are sent.
class DraftAttachments : public QObject {
    Q_OBJECT

public:
    using Key = std::optional<QUuid>;
    using QObject::QObject;

    QList<DraftAttachment> of(const Key& key) const { return m_items.value(key); }
    // Adds each input once; pixels are written to their file first (a failed write adds nothing).
    void receive(const Key& key, const QList<ComposerAttachmentInput>& inputs);
    void remove(const Key& key, const QString& path);
    void clear(const Key& key);

signals:
    void changed();

private:
    QMap<Key, QList<DraftAttachment>> m_items;
};
