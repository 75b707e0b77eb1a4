#pragma once

#include "trace/InspectorFileItem.h"

#include <QList>
#include <QUrl>
#include <functional>
#include <optional>

// What the workbench asks of a file item: the inspector's core answers
// (the list of a candidate's files, the file to show for a path, the row's
// symbol, the new-file, rollback and preview rules); the views only ask.
struct InspectorFileRules {
    std::function<QList<InspectorFileItem>(const QList<ChatOperation>& operations)> itemsOf;
    std::function<std::optional<InspectorFileItem>(const QList<InspectorFileItem>& items,
                                                   const std::optional<QString>& path)>
        selected;
    std::function<QString(const InspectorFileItem&)> icon;
    std::function<bool(const InspectorFileItem&)> isNew;
    std::function<bool(const InspectorFileItem&, const QList<QUrl>& roots)> canRollback;
    std::function<std::optional<QUrl>(const InspectorFileItem&)> existingFile;
    std::function<std::optional<QUrl>(const InspectorFileItem&, const QList<QUrl>& roots)> previewFile;
    std::function<bool(const InspectorFileItem&, const QList<QUrl>& roots)> prefersPreview;

    bool complete() const
    {
        return itemsOf && selected && icon && isNew && canRollback && existingFile && previewFile && prefersPreview;
    }
    // A file's key: the path of its location, else its shown path.
    static QString key(const InspectorFileItem& item) { return item.url ? item.url->path() : item.filePath; }
};
