/*
 * Filters a reply's outputs against the changed-files card, keeping the rest in their order.
 */
#include "ui/chat/DeliveredFiles.h"

#include "trace/InspectorFileItem.h"

#include <QFileInfo>

namespace {

bool repeats(const OutputFile& file, const TurnChangedFile& changed)
{
    // An unset flag counts as not inherited.
    if (file.inheritedDelivery.value_or(false))
        return false;
    const QUrl url = file.url.url();
    if (QFileInfo(url.path()).suffix().toLower() == QStringLiteral("xlsx"))
        return false;
    // An entry with a URL is compared by whole path. Without one, its path must equal the bare
    // file name: output /a/notes.md matches "notes.md" but not "a/notes.md".
    if (changed.item.url)
        return changed.item.url->path() == InspectorFileItem::standardized(url).path();
    return changed.item.filePath == QFileInfo(url.path()).fileName();
}

}  // namespace

QList<OutputFile> listedDeliveries(const QList<OutputFile>& outputs, const QList<TurnChangedFile>& changed)
{
    QList<OutputFile> listed;
    for (const OutputFile& file : outputs)
        if (std::none_of(changed.begin(), changed.end(),
                         [&](const TurnChangedFile& entry) { return repeats(file, entry); }))
            listed.append(file);
    return listed;
}
