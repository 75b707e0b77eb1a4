#pragma once

#include "monitor/VisualActivityActions.h"
#include "trace/OperationCodePreview.h"
#include "ui/live/ThinkingInk.h"

#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

class ReplySpeech;
struct ChatActions;
class Workspace;

// What every row of a transcript shares: the colours, the read-aloud
// service, the turn operations and the window's callbacks.
struct ChatRowEnvironment {
    Workspace* workspace = nullptr;
    ChatActions* actions = nullptr;
    ReplySpeech* speech = nullptr;
    ThinkingInk ink;
    std::function<void(const OperationCodePreview&, std::optional<QUuid> runID)> openInspector;
    std::function<void()> disclosureChanged;
    // A suggestion chip's query; maySend is false for a local command.
    std::function<void(const QString& query, bool maySend)> chooseSuggestion;
    std::function<void(const QUrl&)> openFile;
    std::function<void(const QString& path)> revealFile;
    std::function<void(const QUuid& conversation)> selectConversation;
    // How visual cards load frames, open the preview and switch to an app.
    VisualActivityActions visualActivity;
};
