#pragma once

#include "base/RunContext.h"
#include "desktop/DesktopControls.h"
#include "platform/DesktopApplications.h"
#include "trace/ChatImageReference.h"
#include "trace/ChatOperation.h"
#include "trace/OperationVisualSnapshot.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

class Workspace;
struct Run;

// Turns what the agent does in Chrome, in the in-app browser and in other
// applications into visual snapshots on the step's operation, and publishes
// them to the conversation's live monitor. Every call addresses the session
// of its run. Frames are scaled and encoded
// off the main thread; a frame that comes back after its step was replaced or
// a newer frame was applied is dropped. Failures leave the snapshot as it was
// and are never reported. Main thread only.
class VisualFeeders {
public:
    struct Services {
        // The in-app browser's address.
        std::function<std::optional<QUrl>()> browserURL;
        // The running application a desktop call addresses.
        std::function<std::optional<RunningApplication>(const QString& name, const QJsonObject& arguments)> targetApp;
        // An installed desktop entry by its id.
        std::function<std::optional<InstalledApplication>(const QString& id)> installed;
        // The agent's pointer: where it stands, and showing it at a screen point.
        std::function<std::optional<QPointF>()> cursorPoint;
        std::function<void(QPointF point, bool isAction, bool isStudioSmoke)> showCursor;
    };

    VisualFeeders(Workspace& workspace, Services services);

    static bool isChromeTool(const QString& name);
    static bool isBrowserTool(const QString& name);
    static bool isDesktopTool(const QString& name);

    // The first snapshot of a step, none for a tool without a visual side.
    std::optional<OperationVisualSnapshot> initialVisual(const RunContext& context, const ChatOperation& operation,
                                                         const QJsonObject& arguments,
                                                         const std::optional<QString>& stageNote) const;
    // Shows snapshot in the session's live monitor for run (the running run
    // when none), unless the user closed this run's monitor.
    void publishMonitor(const RunContext& context, const OperationVisualSnapshot& snapshot, const Run* run = nullptr);
    // A desktop step's target and, once captured, the target window's picture.
    QCoro::Task<> updateDesktopFrame(RunContext context, VisualTarget target, std::optional<QImage> image);
    // A page's title, address, picture (as a data URL or an image) and cursor.
    QCoro::Task<> updateVisual(RunContext context, std::optional<QString> title, std::optional<QString> url,
                               std::optional<QString> dataURL, std::optional<QImage> frame,
                               std::optional<QJsonObject> cursor);

    QString imageFolder() const;

private:
    // Stores snapshot on its step unless a newer frame came: on the session's
    // current operation while it is still that step, else on the finished
    // step in its run; then publishes it while the run's monitor follows it.
    bool apply(const RunContext& context, const QUuid& runID, const QUuid& operationID, quint64 sequence,
               const OperationVisualSnapshot& snapshot);
    quint64 nextSequence(const QUuid& operationID);

    QPointer<Workspace> m_workspace;
    Services m_services;
    quint64 m_handedIn = 0;              // frames handed in so far
    QHash<QUuid, quint64> m_sequences;  // by operation: its newest frame still in flight
};
