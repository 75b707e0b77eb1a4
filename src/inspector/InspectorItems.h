#pragma once

#include "trace/ChatOperation.h"
#include "trace/InspectorFileItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

// The inspector's rules over its file items: the turn's file list, the row
// icon, the snapshot and rollback tests and the live-preview choice. Every
// answer is total: a failing file-system query counts as a no.
namespace inspectoritems {

// The symbol name of the file's row, by the file name's extension.
QString icon(const InspectorFileItem& item);

// The item carries the complete earlier state of the file: an applied,
// finished whole-file change, not cut short, with an exact baseline; for a
// new file a write without earlier text, else an edit with it.
bool hasSnapshot(const InspectorFileItem& item);

// A rollback is allowed: a snapshot, an absolute recorded path whose file name
// matches, no credential path, and the file is the run's delivered output or
// lies strictly inside one of roots.
bool canRollback(const InspectorFileItem& item, const QList<QUrl>& roots);

// The location when a regular file (not a link) is there now.
std::optional<QUrl> existingFile(const InspectorFileItem& item);

// The HTML or SVG file the live preview loads: the delivered file itself, or
// the file resolved inside one of roots with the same extension; none while
// the change is unfinished.
std::optional<QUrl> previewFile(const InspectorFileItem& item, const QList<QUrl>& roots);

// Whether the document opens in the live preview: a preview file exists, or
// the recorded text of a finished HTML or SVG change is complete markup.
bool prefersPreview(const InspectorFileItem& item, const QList<QUrl>& roots);

// The item to show for a selected path: by id, else by a unique file name,
// else the first.
std::optional<InspectorFileItem> selected(const QList<InspectorFileItem>& items, const std::optional<QString>& path);

// A turn's files, one row per file at the place of its first change, holding
// its latest applied change; the prepared preview and the running step come
// last, live. A later unapplied change never displaces an applied one, except
// a streaming change over an applied snippet edit.
QList<InspectorFileItem> items(const QList<ChatOperation>& operations, const std::optional<ChatOperation>& current,
                               const std::optional<OperationCodePreview>& preparing,
                               const std::optional<QUrl>& directory);

// items() through one shared cache, as the window asks for a run's items on
// every frame.
InspectorItemsBuilder builder();

}  // namespace inspectoritems

// The same answers as inspectoritems::items for runs asked again and again as
// they grow: the fold over the operations that stayed the same since the last
// call is kept, so a call costs the operations that changed or came after
// them, and the live steps. Keeps a few runs. Main thread only.
class InspectorItemsCache {
public:
    InspectorItemsCache();
    ~InspectorItemsCache();

    QList<InspectorFileItem> items(const QList<ChatOperation>& operations, const std::optional<ChatOperation>& current,
                                   const std::optional<OperationCodePreview>& preparing,
                                   const std::optional<QUrl>& directory);
    // How many operations the last call folded anew, for telling what it redid.
    qsizetype lastFolded() const { return m_lastFolded; }

private:
    struct Slot;
    std::vector<std::unique_ptr<Slot>> m_slots;  // the most recently used first
    qsizetype m_lastFolded = 0;
};
