#pragma once

#include "trace/ChatOperation.h"
#include "trace/OperationCodePreview.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

class Workspace;

// The run and file the inspector follows while a run of the selected
// conversation writes files. A function of the workspace's state: recomputing
// it has no side effects, and it changes exactly when the followed run or
// file changes.
struct LiveInspectorTarget {
    QUuid runID;
    QString path;  // the id of the followed file's live item

    bool operator==(const LiveInspectorTarget&) const = default;

    // What the target is computed from.
    struct Inputs {
        bool chatArea = false;
        std::optional<QUuid> visibleRun;        // the running run of the selected conversation
        std::optional<QUuid> manuallyClosedRun;  // the run whose inspector the user closed
        std::optional<OperationCodePreview> preparing;
        std::optional<ChatOperation> currentOperation;
        std::optional<ChatOperation> lastOperation;  // of the running run
        std::optional<QUrl> directory;               // the selected conversation's project folder
    };

    static std::optional<LiveInspectorTarget> from(const Inputs& inputs);
    static std::optional<LiveInspectorTarget> of(const Workspace& workspace,
                                                 const std::optional<QUuid>& manuallyClosedRun);
};
