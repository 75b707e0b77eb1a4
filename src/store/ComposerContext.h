#pragma once

#include "store/Attachment.h"
#include "store/ComposerContextChip.h"
#include "studio/records/StudioCollaboration.h"
#include "trace/ChatImageReference.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <set>

class Workspace;

// What the composer carries besides its text, kept per conversation so that
// each conversation shows its own pending context; the key "none" belongs to
// the composer while no conversation is selected. Not saved.
class ComposerContext : public QObject {
    Q_OBJECT

public:
    using Key = std::optional<QUuid>;

    explicit ComposerContext(Workspace& workspace);

    // The selected conversation's chips; writing an empty list removes the entry.
    QList<ComposerContextChip> contextChips() const;
    void setContextChips(const QList<ComposerContextChip>& chips);
    // Replaces the chip with the same id in place, else appends it: citing a
    // line again after its text changed refreshes the stale chip.
    void addContextChip(const ComposerContextChip& chip);
    // Removes every chip with that id.
    void removeContextChip(const QString& id);

    const QMap<Key, QList<ComposerContextChip>>& contextDrafts() const { return m_contextDrafts; }
    void setContextDrafts(QMap<Key, QList<ComposerContextChip>> drafts);
    const QMap<Key, StudioCollaboration>& collaborationDrafts() const { return m_collaborationDrafts; }
    void setCollaborationDrafts(QMap<Key, StudioCollaboration> drafts);
    const QSet<QUuid>& collaboratingChats() const { return m_collaboratingChats; }
    void setCollaboratingChats(QSet<QUuid> chats);
    const QHash<QUuid, QString>& activeCrossReviews() const { return m_activeCrossReviews; }
    void setActiveCrossReviews(QHash<QUuid, QString> reviews);
    const std::set<Key>& attachmentLoads() const { return m_attachmentLoads; }
    void setAttachmentLoads(std::set<Key> loads);
    // Whether the selected conversation's attachments (or the unselected composer's) still load.
    bool loadingAttachments() const;
    // Whether a send waits for the keychain to give the model's key.
    bool awaitingKey() const { return m_awaitingKey; }
    void setAwaitingKey(bool awaiting);

    // The attachments of the shown composer, and those parked for each
    // conversation that is not shown (they come back when it is selected).
    QList<Attachment> attachments() const { return attachments(selectedKey()); }
    QList<Attachment> attachments(const Key& key) const { return m_attachments.value(key); }
    bool hasAttachments(const Key& key) const { return m_attachments.contains(key); }
    // Writing an empty list removes the entry.
    void setAttachments(const Key& key, QList<Attachment> attachments);

    // Removes every entry of a deleted conversation.
    void forget(const QUuid& conversation);

    // The folder "chat-images" beside the history file, and one image's file in it.
    QString imageFolder() const;
    QString imagePath(const ChatImageReference& reference) const;

signals:
    void changed();

private:
    Key selectedKey() const;

    Workspace& m_workspace;
    QMap<Key, QList<ComposerContextChip>> m_contextDrafts;
    QMap<Key, StudioCollaboration> m_collaborationDrafts;
    QSet<QUuid> m_collaboratingChats;
    QHash<QUuid, QString> m_activeCrossReviews;
    std::set<Key> m_attachmentLoads;
    bool m_awaitingKey = false;
    QMap<Key, QList<Attachment>> m_attachments;
};
