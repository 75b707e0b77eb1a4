/*
 * Builds the visual snapshot of a running step and replaces it as newer frames come in.
 * initialVisual makes the first one from the tool's name and arguments; updateDesktopFrame and
 * updateVisual refine the current step's snapshot and save its picture on a pool thread. Both take
 * a sequence number before they wait and hand the result to apply, which drops it when a newer
 * frame of the same step has been numbered since. apply writes to the live operation or to the
 * finished one in the history, and publishMonitor decides whether the live monitor changes.
 */
#include "monitor/VisualFeeders.h"
#include "trace/VisualSnapshotText.h"

#include "attachments/ChatImageStore.h"
#include "base/Async.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ToolTraits.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using Source = OperationVisualSnapshot::Source;

// A value of another type counts as missing, so callers fall back as if the argument had not been
// given.
std::optional<QString> textArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A bare host name without a scheme is parsed as a path, has an empty host and so gives none.
std::optional<QString> hostOf(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

std::optional<double> number(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

}  // namespace

VisualFeeders::VisualFeeders(Workspace& workspace, Services services)
    : m_workspace(&workspace), m_services(std::move(services))
{
}

bool VisualFeeders::isChromeTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::chrome);
}

bool VisualFeeders::isBrowserTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::inAppBrowser);
}

bool VisualFeeders::isDesktopTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::appWindow);
}

QString VisualFeeders::imageFolder() const
{
    return m_workspace ? m_workspace->composer().imageFolder() : QString();
}

// The tool kinds are tested in turn, Chrome first, and a tool of no kind gives none. Nothing is
// stored here.
std::optional<OperationVisualSnapshot> VisualFeeders::initialVisual(const RunContext& context,
                                                                    const ChatOperation& operation,
                                                                    const QJsonObject& arguments,
                                                                    const std::optional<QString>& stageNote) const
{
    if (!m_workspace)
        return std::nullopt;
    const QString name = operation.detail;
    OperationVisualSnapshot snapshot;
    std::optional<QString> raw;
    if (isChromeTool(name) && name != u"chrome_tabs") {
        snapshot.source = Source::chrome;
        snapshot.appName = QStringLiteral("Chrome");
        snapshot.bundleID = QStringLiteral("com.google.Chrome");
        const OperationVisualSnapshot* previous = nullptr;
        // Until this step has a frame of its own, the run's latest Chrome picture stands in,
        // together with the pointer position that belongs to it. The search goes backwards and
        // stops at the first match.
        if (const Run* run = m_workspace->sessions().of(context).running(); run && run->operations) {
            for (qsizetype i = run->operations->size() - 1; i >= 0 && !previous; --i) {
                const auto& earlier = run->operations->at(i).visualSnapshot();
                if (earlier && earlier->source == Source::chrome && earlier->image)
                    previous = &*earlier;
            }
        }
        if (previous) {
            snapshot.image = previous->image;
            snapshot.cursorX = previous->cursorX;
            snapshot.cursorY = previous->cursorY;
        }
        raw = hostOf(textArgument(arguments, QStringLiteral("url")));
        if (!raw && previous)
            raw = previous->targetLabel;
    } else if (isBrowserTool(name)) {
        snapshot.source = Source::browser;
        snapshot.appName = QStringLiteral("内置浏览器");
        raw = hostOf(textArgument(arguments, QStringLiteral("url")));
        // With no usable url argument, the host of the browser's current page names the target.
        if (!raw && m_services.browserURL) {
            if (const std::optional<QUrl> current = m_services.browserURL(); current && !current->host().isEmpty())
                raw = current->host();
        }
    } else if (isDesktopTool(name)) {
        snapshot.source = Source::desktopApp;
        const std::optional<RunningApplication> app =
            m_services.targetApp ? m_services.targetApp(name, arguments) : std::nullopt;
        // The id of the application found comes before the bundle_id argument; the result also
        // serves to look up the installed application.
        std::optional<QString> bundle = app && !app->id.isEmpty() ? std::optional<QString>(app->id) : std::nullopt;
        if (!bundle)
            bundle = textArgument(arguments, QStringLiteral("bundle_id"));
        std::optional<InstalledApplication> installed;
        if (bundle && m_services.installed)
            installed = m_services.installed(*bundle);
        // The names are tried from the running application to the installed one and then its file
        // name, where only the last suffix is cut: a path ending in My.Tool.app gives My.Tool.
        if (app && !app->name.isEmpty())
            snapshot.appName = app->name;
        else if (installed && !installed->name.isEmpty())
            snapshot.appName = installed->name;
        else if (installed && !installed->path.isEmpty())
            snapshot.appName = QFileInfo(installed->path).completeBaseName();
        else
            snapshot.appName = QStringLiteral("桌面应用");
        snapshot.bundleID = bundle;
        raw = snapshot.appName;
    } else {
        return std::nullopt;
    }
    snapshot.stageNote = stageNote;
    visualsnapshot::describe(snapshot, operation, raw);
    return snapshot;
}

// Without a run the session's running one is used; a finished step has to pass its run explicitly.
void VisualFeeders::publishMonitor(const RunContext& context, const OperationVisualSnapshot& snapshot, const Run* run)
{
    if (!m_workspace)
        return;
    WorkspaceSessions& sessions = m_workspace->sessions();
    if (!run)
        run = sessions.of(context).running();
    if (!run)
        return;
    // While dismissedRun names this run, none of its frames changes the monitor.
    if (sessions.of(context).session().monitor.dismissedRun == std::optional<QUuid>(run->id))
        return;
    // A desktop snapshot without a picture clears the monitor, while one from Chrome or the in-app
    // browser leaves the monitor as it is.
    if (snapshot.image)
        sessions.of(context).setLiveVisualMonitor(LiveVisualMonitor{run->conversation, run->id, snapshot});
    else if (snapshot.source == Source::desktopApp)
        sessions.of(context).setLiveVisualMonitor(std::nullopt);
}

// Must be called before the picture is saved, so that frames are ordered by their arrival and not
// by how long saving takes. The counter is shared by all operations.
quint64 VisualFeeders::nextSequence(const QUuid& operationID)
{
    m_sequences.insert(operationID, ++m_handedIn);
    return m_handedIn;
}

// True means that snapshot now stands on an operation; on false its picture file is still the
// caller's to remove.
bool VisualFeeders::apply(const RunContext& context, const QUuid& runID, const QUuid& operationID, quint64 sequence,
                          const OperationVisualSnapshot& snapshot)
{
    if (!m_workspace || context.cancellation.isCancelled())
        return false;
    // Say one step has frames 7 and 8. If 7 is saved first, the map already holds 8 and 7 is
    // dropped; if 8 is first, it is applied and its entry removed, so 7 finds no entry and is
    // dropped too.
    if (m_sequences.value(operationID) != sequence)
        return false;  // a newer frame of this step came meanwhile
    m_sequences.remove(operationID);
    WorkspaceSessions& sessions = m_workspace->sessions();
    // Read afresh instead of handed in, so that changes made to the operation while the picture
    // was being saved are kept.
    std::optional<ChatOperation> operation = sessions.of(context).runOperation();
    if (operation && operation->id == operationID && sessions.of(context).currentRun() == std::optional(runID)) {
        operation->extras().visualSnapshot = snapshot;
        sessions.of(context).setRunOperation(std::move(operation));
        publishMonitor(context, snapshot);
        return true;
    }
    // The step finished while its frame was encoded.
    bool stored = false;
    // The step is found by its id; if the run or the step is gone, stored stays false and the
    // frame is refused.
    m_workspace->modifyHistory([&](History& history) {
        Run* run = history.run(runID);
        if (!run || !run->operations)
            return;
        for (ChatOperation& finished : *run->operations) {
            if (finished.id == operationID) {
                finished.extras().visualSnapshot = snapshot;
                stored = true;
                return;
            }
        }
    });
    if (!stored)
        return false;
    QPointer<Workspace> alive = m_workspace;
    // The pointer is passed as a parameter because parameters are copied into the coroutine, while
    // a capture would die with the lambda object at the end of this statement.
    async::launch([](QPointer<Workspace> workspace) -> QCoro::Task<> {
        if (workspace)
            co_await workspace->persist();
    }(alive));
    const ConversationSession& session = sessions.of(context).session();
    // A late frame is stored in any case, but it reaches the monitor only if its step is still the
    // latest visual one and its run still the current one.
    if (session.monitor.latestVisualOperation == std::optional(operationID) && session.currentRun == std::optional(runID))
        publishMonitor(context, snapshot, m_workspace->history().run(runID));
    return true;
}

QCoro::Task<> VisualFeeders::updateDesktopFrame(RunContext context, VisualTarget target, std::optional<QImage> image)
{
    if (!m_workspace || context.cancellation.isCancelled())
        co_return;
    WorkspaceSessions& sessions = m_workspace->sessions();
    if (!sessions.of(context).running())
        co_return;
    const std::optional<ChatOperation> operation = sessions.of(context).runOperation();
    const std::optional<QUuid> runID = sessions.of(context).currentRun();
    // Only a snapshot that already exists is refined; a step without one gets no frame.
    if (!operation || !operation->visualSnapshot() || !runID)
        co_return;
    OperationVisualSnapshot snapshot = *operation->visualSnapshot();

    if (target.screenPoint && m_services.showCursor) {
        const std::optional<QPointF> shown = m_services.cursorPoint ? m_services.cursorPoint() : std::nullopt;
        // With a picture at hand the pointer is shown again only if it is not already at the
        // target; without a picture it is shown each time.
        if (!image || shown != target.screenPoint)
            m_services.showCursor(*target.screenPoint, target.isAction,
                                  m_workspace->smokeProjectsDirectory().has_value());
    }
    // Both coordinates come from the one point, so they are set or cleared together.
    const std::optional<QPointF> point = target.normalizedPoint();
    snapshot.cursorX = point ? std::optional<double>(point->x()) : std::nullopt;
    snapshot.cursorY = point ? std::optional<double>(point->y()) : std::nullopt;
    snapshot.cursorPulse = target.isAction;
    // An empty name keeps the earlier appName, whereas an empty id clears bundleID.
    if (!target.app.name.isEmpty())
        snapshot.appName = target.app.name;
    snapshot.bundleID = target.app.id.isEmpty() ? std::nullopt : std::optional<QString>(target.app.id);
    std::optional<QString> raw = visualsnapshot::label(target.windowTitle, 36);
    if (!raw)
        raw = snapshot.appName;
    visualsnapshot::describe(snapshot, *operation, raw);
    // The old picture does not show the new target. If no image came with this call, a desktop
    // snapshot goes on without one and so clears the monitor.
    snapshot.image.reset();

    const quint64 sequence = nextSequence(operation->id);
    if (image) {
        const QString folder = imageFolder();
        // This copy lives in the coroutine's own frame, so the workspace can be tested after the
        // wait before any member of this object is touched.
        QPointer<Workspace> alive = m_workspace;
        QFuture<std::optional<ChatImageReference>> saving = QtConcurrent::run(
            [folder, picture = *image]() { return ChatImageStore(folder).saveVisualFrame(picture); });
        snapshot.image = co_await saving;
        if (!alive)
            co_return;
    }
    // Once a frame is refused, no operation refers to its file, so the file is removed.
    if (!apply(context, *runID, operation->id, sequence, snapshot) && snapshot.image)
        ChatImageStore(imageFolder()).remove({*snapshot.image});
}

QCoro::Task<> VisualFeeders::updateVisual(RunContext context, std::optional<QString> title, std::optional<QString> url,
                                          std::optional<QString> dataURL, std::optional<QImage> frame,
                                          std::optional<QJsonObject> cursor)
{
    if (!m_workspace || context.cancellation.isCancelled())
        co_return;
    WorkspaceSessions& sessions = m_workspace->sessions();
    if (!sessions.of(context).running())
        co_return;
    const std::optional<ChatOperation> operation = sessions.of(context).runOperation();
    const std::optional<QUuid> runID = sessions.of(context).currentRun();
    if (!operation || !operation->visualSnapshot() || !runID)
        co_return;
    OperationVisualSnapshot snapshot = *operation->visualSnapshot();

    // The label comes from the page title, then the url's host, then the label the step already
    // had.
    std::optional<QString> raw = visualsnapshot::label(title, 36);
    if (!raw)
        raw = hostOf(url);
    if (!raw)
        raw = snapshot.targetLabel;
    visualsnapshot::describe(snapshot, *operation, raw);
    snapshot.cursorX.reset();
    snapshot.cursorY.reset();
    snapshot.cursorPulse = false;
    // Without a cursor object the pointer stays cleared. A pulse counts only as a JSON true, so
    // the number 1 gives false.
    if (cursor) {
        snapshot.cursorX = number(*cursor, QStringLiteral("x"));
        snapshot.cursorY = number(*cursor, QStringLiteral("y"));
        const QJsonValue pulse = cursor->value(QStringLiteral("pulse"));
        snapshot.cursorPulse = pulse.isBool() && pulse.toBool();
    }

    const quint64 sequence = nextSequence(operation->id);
    snapshot.image.reset();
    // An update without a picture still takes a number and goes to apply: it clears the step's
    // picture and outdates an earlier frame that is still being saved.
    if (dataURL || frame) {
        const QString folder = imageFolder();
        QPointer<Workspace> alive = m_workspace;
        QFuture<std::optional<ChatImageReference>> saving =
            QtConcurrent::run([folder, dataURL, frame]() -> std::optional<ChatImageReference> {
                const ChatImageStore store(folder);
                std::optional<ChatImageReference> saved;
                // The data URL is tried first; the frame is used when there is no data URL or when
                // saving it gave nothing.
                if (dataURL)
                    saved = store.saveVisualDataURL(*dataURL);
                if (!saved && frame)
                    saved = store.saveVisualFrame(*frame);
                return saved;
            });
        snapshot.image = co_await saving;
        if (!alive)
            co_return;
    }
    if (!apply(context, *runID, operation->id, sequence, snapshot) && snapshot.image)
        ChatImageStore(imageFolder()).remove({*snapshot.image});
}
