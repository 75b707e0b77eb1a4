#include "ui/composer/DraftAttachments.h"

#include "base/AtomicFile.h"

#include <QImageReader>

void DraftAttachments::receive(const Key& key, const QList<ComposerAttachmentInput>& inputs)
{
    QList<DraftAttachment>& items = m_items[key];
    bool added = false;
    for (const ComposerAttachmentInput& input : inputs) {
        if (input.kind == ComposerAttachmentInput::Kind::pixels) {
            try {
                atomicfile::write(input.path, input.data);
            } catch (const std::exception&) {
                continue;
            }
        }
        if (std::any_of(items.begin(), items.end(), [&](const DraftAttachment& a) { return a.path == input.path; }))
            continue;
        DraftAttachment attachment;
        attachment.path = input.path;
        attachment.image = input.kind == ComposerAttachmentInput::Kind::pixels ||
                           !QImageReader::imageFormat(input.path).isEmpty();
        items.append(attachment);
        added = true;
    }
    if (added)
        emit changed();
}

void DraftAttachments::remove(const Key& key, const QString& path)
{
    auto found = m_items.find(key);
    if (found == m_items.end())
        return;
    const qsizetype removed = found->removeIf([&](const DraftAttachment& a) { return a.path == path; });
    if (found->isEmpty())
        m_items.erase(found);
    if (removed)
        emit changed();
}

void DraftAttachments::clear(const Key& key)
{
    if (m_items.remove(key))
        emit changed();
}
