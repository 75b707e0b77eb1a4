#pragma once

#include "trace/ChatOperation.h"
#include "trace/OperationCodePreview.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// One file a turn wrote or edited, as the inspector lists it.
struct InspectorFileItem {
    OperationCodePreview preview;
    std::optional<ChatOperation::State> state;
    bool isLiveStreaming = false;
    std::optional<QUrl> url;  // standardized file URL
    QString filePath;         // as shown
    // The delivered file this item stands for; left absent by the builder.
    std::optional<QUrl> recordedOutput;

    // The item of one preview. The recorded path (filePath, else fileName,
    // "~" expanded) is resolved against directory and standardized, links
    // kept; a live preview naming only a file name gets no location. The path
    // shown is relative to directory when the file lies below it.
    static InspectorFileItem make(const OperationCodePreview& preview, const std::optional<QUrl>& directory,
                                  std::optional<ChatOperation::State> state, bool live);

    // The identity within a turn's items: the location's path, else the shown path.
    QString id() const { return url ? url->path() : filePath; }
    // The change created the file: createdNewFile when recorded, else a write without earlier text.
    bool isNew() const;

    // The standardized form of a local file URL ("." and ".." removed).
    static QUrl standardized(const QUrl& url);
    // A relative path with "." dropped and ".." taken back where it can be:
    // a/./b/../c.txt gives a/c.txt, a/../../x gives ../x, /x/y gives x/y.
    static QString normalizedRelativePath(const QString& path);

    bool operator==(const InspectorFileItem&) const = default;
};

// Turns a run's operations, the step running now and the preview being
// prepared into the turn's file items in display order, one per file. The
// inspector provides it.
using InspectorItemsBuilder = std::function<QList<InspectorFileItem>(
    const QList<ChatOperation>& operations, const std::optional<ChatOperation>& current,
    const std::optional<OperationCodePreview>& preparing, const std::optional<QUrl>& directory)>;
