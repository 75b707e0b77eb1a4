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

    // The standardized form of a local file URL ("." and ".." removed).
    static QUrl standardized(const QUrl& url);

    bool operator==(const InspectorFileItem&) const = default;
};

// Turns a run's operations, the step running now and the preview being
// prepared into the turn's file items in display order, one per file. The
// inspector provides it.
using InspectorItemsBuilder = std::function<QList<InspectorFileItem>(
    const QList<ChatOperation>& operations, const std::optional<ChatOperation>& current,
    const std::optional<OperationCodePreview>& preparing, const std::optional<QUrl>& directory)>;
