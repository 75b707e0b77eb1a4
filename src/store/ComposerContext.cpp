/*
 * Holds the unsent context of the composer, in maps and sets keyed by conversation, and announces
 * changes through one signal, changed(), which doesn't say what changed. Calls without a key act
 * on whatever the workspace has selected at that moment, so the same call reaches another
 * conversation's entry after a selection change. The chip edits read the whole list, alter a copy
 * and write it back through setContextChips.
 */
#include "store/ComposerContext.h"

#include "store/Workspace.h"

#include <QDir>
#include <QFileInfo>

ComposerContext::ComposerContext(Workspace& workspace) : QObject(nullptr), m_workspace(workspace) {}

QList<ComposerContextChip> ComposerContext::contextChips() const
{
    // A key with no entry gives an empty list, and no selection is a key of its own.
    return m_contextDrafts.value(m_workspace.selected());
}

void ComposerContext::setContextChips(const QList<ComposerContextChip>& chips)
{
    const Key key = m_workspace.selected();
    // Empty lists are never stored by this method, so here a missing entry and an empty list mean
    // the same.
    if (chips.isEmpty())
        m_contextDrafts.remove(key);
    else
        m_contextDrafts.insert(key, chips);
    emit changed();
}

void ComposerContext::addContextChip(const ComposerContextChip& chip)
{
    QList<ComposerContextChip> chips = contextChips();
    const QString id = chip.id();
    bool replaced = false;
    for (ComposerContextChip& existing : chips) {
        if (existing.id() == id) {
            existing = chip;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        chips.append(chip);
    setContextChips(chips);
}

void ComposerContext::removeContextChip(const QString& id)
{
    QList<ComposerContextChip> chips = contextChips();
    // With no matching chip nothing is written and changed() is not emitted.
    if (chips.removeIf([&](const ComposerContextChip& chip) { return chip.id() == id; }) > 0)
        setContextChips(chips);
}

void ComposerContext::setContextDrafts(QMap<Key, QList<ComposerContextChip>> drafts)
{
    m_contextDrafts = std::move(drafts);
    emit changed();
}

void ComposerContext::setCollaborationDrafts(QMap<Key, StudioCollaboration> drafts)
{
    m_collaborationDrafts = std::move(drafts);
    emit changed();
}

void ComposerContext::setCollaboratingChats(QSet<QUuid> chats)
{
    m_collaboratingChats = std::move(chats);
    emit changed();
}

void ComposerContext::setActiveCrossReviews(QHash<QUuid, QString> reviews)
{
    m_activeCrossReviews = std::move(reviews);
    emit changed();
}

void ComposerContext::setAttachmentLoads(std::set<Key> loads)
{
    m_attachmentLoads = std::move(loads);
    emit changed();
}

ComposerContext::Key ComposerContext::selectedKey() const
{
    return m_workspace.selected();
}

void ComposerContext::setAttachments(const Key& key, QList<Attachment> attachments)
{
    // Keeps hasAttachments() equal to having at least one attachment, since it only tests whether
    // the key exists.
    if (attachments.isEmpty())
        m_attachments.remove(key);
    else
        m_attachments.insert(key, std::move(attachments));
    emit changed();
}

bool ComposerContext::loadingAttachments() const
{
    return m_attachmentLoads.count(m_workspace.selected()) > 0;
}

// The id converts to a Key in the optional-keyed containers, so the entry of the unselected
// composer is never touched here.
void ComposerContext::forget(const QUuid& conversation)
{
    m_contextDrafts.remove(conversation);
    m_collaborationDrafts.remove(conversation);
    m_collaboratingChats.remove(conversation);
    m_attachmentLoads.erase(conversation);
    m_attachments.remove(conversation);
    emit changed();
}

QString ComposerContext::imageFolder() const
{
    // Only builds the path and creates nothing: a history file /data/history.json gives
    // /data/chat-images.
    return QFileInfo(m_workspace.historyFile()).absolutePath() + QStringLiteral("/chat-images");
}

QString ComposerContext::imagePath(const ChatImageReference& reference) const
{
    return imageFolder() + QLatin1Char('/') + reference.fileName();
}

void ComposerContext::setAwaitingKey(bool awaiting)
{
    // Unlike the other setters, this one stays silent when the value doesn't change.
    if (m_awaitingKey == awaiting)
        return;
    m_awaitingKey = awaiting;
    emit changed();
}
