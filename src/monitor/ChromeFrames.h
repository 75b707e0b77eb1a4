#pragma once

#include "base/AsyncLock.h"
#include "base/CancellationToken.h"
#include "base/RunContext.h"
#include "monitor/ChromePreview.h"
#include "trace/ChatImageReference.h"
#include "trace/ChatOperation.h"
#include "trace/OperationVisualSnapshot.h"

#include <QCoroTask>
#include <QUuid>
#include <functional>
#include <optional>

class Workspace;
struct Run;

// After a Chrome tool call, one fresh picture of the user's tab for the
// call's visual snapshot: the frame task queues for the UI automation lock
// behind the run, asks for a screenshot within 1.8 s when the run still owns
// the Chrome side, and stores the frame on the operation, live or already
// finished. The next Chrome step that begins ends the task where it is (in
// its quiet wait, queued, with the screenshot under way, or while the picture
// is stored: a late picture is dropped), so that no step waits for a picture.
// Every failure is silent. Main thread only.
namespace chromeframes {

struct Services {
    // The UI automation lock, taken without owner bookkeeping.
    std::function<QCoro::Task<AsyncLock::Guard>(CancellationToken)> reserve;
    // The run that attached Chrome.
    std::function<std::optional<QUuid>()> chromeOwner;
    chromepreview::Request request;  // the screenshot
    // The visual monitor's parts; each stays empty while there is no monitor.
    // The picture stored from the screenshot's data URL, or none (storedOffThread is the app's).
    std::function<QCoro::Task<std::optional<ChatImageReference>>(const QString& dataURL)> savePicture;
    // The target label shown for the operation, from the raw target.
    std::function<std::optional<QString>(const ChatOperation&, const QString& rawTarget)> describe;
    std::function<void(const OperationVisualSnapshot&, const Run&)> publish;
    // How long after the step the task waits before it queues: a step that follows within it needs no
    // picture to give way (the app's is quietMs).
    qint64 quietMs = 0;
};

inline constexpr qint64 quietMs = 250;

// A savePicture that decodes, scales and stores the frame in folder on a pool
// thread, so that a large or hostile picture never holds the window.
std::function<QCoro::Task<std::optional<ChatImageReference>>(const QString& dataURL)> storedOffThread(QString folder);

inline constexpr double recentFinishSeconds = 3.5;

// Starts the frame task for the current operation of context's session and
// keeps its token as the session's pending Chrome frame; none when no task is
// needed (no operation, a snapshot of another source, chrome_screenshot, no
// current run, a cancelled run).
std::optional<CancellationToken> start(Workspace& workspace, const RunContext& context, Services services);

}  // namespace chromeframes
