#pragma once

#include "trace/ChatImageReference.h"
#include "trace/OperationVisualSnapshot.h"

#include <QString>
#include <functional>
#include <optional>

// How the visual views load frame pictures and react to clicks. The main
// window installs the chat's set; the defaults show no picture and ignore
// clicks.
struct VisualActivityActions {
    // The file of a chat image.
    std::function<std::optional<QString>(const ChatImageReference&)> imageURL;
    // Opens the preview sheet on a snapshot.
    std::function<void(const OperationVisualSnapshot&)> preview;
    // Brings the snapshot's application forward, or the in-app browser pane.
    std::function<void(const OperationVisualSnapshot&)> activate;

    std::optional<QString> fileOf(const ChatImageReference& reference) const
    {
        return imageURL ? imageURL(reference) : std::nullopt;
    }
    void showPreview(const OperationVisualSnapshot& snapshot) const
    {
        if (preview)
            preview(snapshot);
    }
    void bringForward(const OperationVisualSnapshot& snapshot) const
    {
        if (activate)
            activate(snapshot);
    }
};
