#pragma once

#include "monitor/VisualActivityActions.h"
#include "trace/OperationCodePreview.h"
#include "ui/reply/ThinkingInk.h"
#include "ui/studio/StudioReviewActions.h"

#include <QCoroTask>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

class ReplySpeech;
struct Run;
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
    // The cross-review controls of a finished run of the shown conversation;
    // none when the window offers none.
    // messageModel is the reply's model.
    std::function<std::optional<StudioReviewActions>(const Run& run, const std::optional<QString>& messageModel,
                                                     const QUuid& chatID)>
        reviewActions;
    // A dual-draft turn's card: show a slot in the workbench, write it into
    // the project (fails with a UserFacingError), and prepare a fused follow-up.
    std::function<void(const QString& slot, const QUuid& runID)> openDraft;
    std::function<QCoro::Task<>(const QString& slot, const QUuid& runID)> adoptDraft;
    std::function<void(const QUuid& runID)> fuseDrafts;
    // A turn's verification in the workbench.
    std::function<void(const QUuid& runID)> openVerification;
    // The workbench is a tab beside the chat (a narrow window), not the right-hand pane.
    std::function<bool()> paneIsTab;
};
