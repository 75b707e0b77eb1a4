/*
 * Takes a screenshot of the Chrome tab after a tool step and attaches it to that step's visual
 * snapshot. start decides whether a picture is wanted, leaves a cancellation token in the
 * session's monitor and launches frameTask, which runs on by itself. frameTask fetches the reply
 * under the lock, builds the new snapshot without it, and writes that to the session's live
 * operation or to the one stored in the run. Other code can run at each co_await, so the task
 * looks the step up again after a wait instead of relying on what it knew before.
 */
#include "monitor/ChromeFrames.h"

#include "attachments/ChatImageStore.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "base/Timestamp.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace chromeframes {

namespace {

// A missing value or one of another type gives none, while an empty string comes back as an empty
// QString.
std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Both members can be set at once, as the two lookups are independent; the live operation is then
// the one written.
struct Place {
    bool live = false;
    // An index into the run's operations, good only until the next suspension, after which it has
    // to be looked up again.
    std::optional<qsizetype> stored;
};

QCoro::Task<std::optional<ChatImageReference>> storedInFolder(QString folder, QString dataURL)
{
    // The lambda holds its own copies of both strings, since it runs on a pool thread, and it
    // builds its own ChatImageStore there.
    co_return co_await QtConcurrent::run(
        [folder, dataURL] { return ChatImageStore(folder).saveVisualDataURL(dataURL); });
}

// The parameters are taken by value because the task outlives the call to start; workspace is a
// QPointer, so it reads null once the object is destroyed.
QCoro::Task<> frameTask(QPointer<Workspace> workspace, RunContext context, QUuid runID, ChatOperation operation,
                        CancellationToken token, Services services)
{
    std::optional<QString> reply;
    if (services.quietMs > 0) {
        try {
            co_await async::sleep(std::chrono::milliseconds(services.quietMs), token);
        } catch (...) {
            co_return;
        }
    }
    {
        // This scope bounds the guard: the lock is held for the owner check and the fetch, and is
        // free again before the reply is parsed, stored and persisted.
        AsyncLock::Guard guard;
        try {
            guard = co_await services.reserve(token);
        } catch (...) {
            co_return;
        }
        if (!services.chromeOwner || services.chromeOwner() != std::optional<QUuid>(runID))
            co_return;  // another run, or none, owns the Chrome side; the guard frees the lock
        // The next Chrome step cancels token as it begins: the picture gives way to it at once.
        reply = co_await chromepreview::fetch(chromepreview::frameTimeoutMs, services.request, token);
    }
    // The token can be cancelled while a reply is coming in, so having a reply is not enough. An
    // empty reply passes here and ends at the JSON check.
    if (token.isCancelled() || !reply || !workspace)
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(reply->toUtf8());
    if (!document.isObject())
        co_return;
    const QJsonObject object = document.object();

    // Where the frame goes: onto the live step, or into the step stored in the run; none when neither.
    const auto place = [&]() -> std::optional<Place> {
        // The run must still be in the history even for a live step, so a frame for a removed run
        // is dropped.
        if (token.isCancelled() || !workspace || !workspace->history().run(runID))
            return std::nullopt;
        Place found;
        if (const Run* run = workspace->history().run(runID); run && run->operations) {
            for (qsizetype i = 0; i < run->operations->size(); ++i)
                if (run->operations->at(i).id == operation.id) {
                    found.stored = i;
                    break;
                }
        }
        WorkspaceSessions& sessions = workspace->sessions();
        const std::optional<ChatOperation> current = sessions.of(context).runOperation();
        // The run is compared as well as the operation, so the live write cannot land in a later
        // run of the same session.
        found.live = sessions.of(context).currentRun() == std::optional<QUuid>(runID) && current &&
                     current->id == operation.id;
        if (!found.live && !found.stored)
            return std::nullopt;
        return found;
    };
    // Looked up before the picture is saved, so that no file is written for a step that is already
    // gone. The copy taken in start must also carry a snapshot, as the new one is built from it.
    std::optional<Place> where = place();
    if (!where || !operation.visualSnapshot())
        co_return;

    const std::optional<QString> title = text(object, QStringLiteral("title"));
    const std::optional<QString> url = text(object, QStringLiteral("url"));
    const std::optional<QString> dataURL = text(object, QStringLiteral("dataURL"));
    const QJsonValue cursorValue = object.value(QStringLiteral("cursor"));

    OperationVisualSnapshot snapshot = *operation.visualSnapshot();
    QString raw;
    // Name lookup before :: ignores functions, so text:: here is the namespace and not the
    // function above.
    const QString label = title ? text::shortened(text::trimmed(*title), 36) : QString();
    const QString host = url ? QUrl(*url).host() : QString();
    // A blank title falls through to the url's host, and a reply with neither keeps the label the
    // step already had.
    if (!label.isEmpty())
        raw = label;
    else if (!host.isEmpty())
        raw = host;
    else
        raw = snapshot.targetLabel.value_or(QString());
    snapshot.targetLabel = services.describe ? services.describe(operation, raw)
                                             : (raw.isEmpty() ? std::nullopt : std::optional<QString>(raw));
    // The old pointer belongs to an earlier picture, so it is cleared even when the reply brings
    // no cursor. The coordinates are then read one by one, and one that is not a number stays
    // unset.
    snapshot.cursorX.reset();
    snapshot.cursorY.reset();
    snapshot.cursorPulse = false;
    if (cursorValue.isObject()) {
        const QJsonObject cursor = cursorValue.toObject();
        if (cursor.value(QStringLiteral("x")).isDouble())
            snapshot.cursorX = cursor.value(QStringLiteral("x")).toDouble();
        if (cursor.value(QStringLiteral("y")).isDouble())
            snapshot.cursorY = cursor.value(QStringLiteral("y")).toDouble();
        snapshot.cursorPulse = cursor.value(QStringLiteral("pulse")).toBool(false);
    }
    // Without a data URL or a savePicture the snapshot keeps the image it was copied with; a save
    // that yields nothing clears it.
    if (dataURL && services.savePicture) {
        snapshot.image = co_await services.savePicture(*dataURL);
        // The step may have ended, moved into the run or given way meanwhile.
        where = place();
        if (!where) {
            // The image here is the file just saved, which no operation refers to yet, so it is
            // removed.
            if (snapshot.image && workspace && workspace->imageFiles())
                workspace->imageFiles()->remove({*snapshot.image});
            co_return;
        }
    }
    Workspace& store = *workspace;
    WorkspaceSessions& sessions = store.sessions();
    const bool live = where->live;
    const std::optional<qsizetype> stored = where->stored;

    if (live) {
        // The operation is read afresh and only its snapshot replaced, so other changes made to it
        // during the waits are kept. place has just confirmed that it exists.
        std::optional<ChatOperation> updated = sessions.of(context).runOperation();
        updated->extras().visualSnapshot = snapshot;
        sessions.of(context).setRunOperation(std::move(updated));
    } else {
        store.modifyHistory([&](History& history) {
            if (Run* run = history.run(runID); run && run->operations && *stored < run->operations->size())
                (*run->operations)[*stored].extras().visualSnapshot = snapshot;
        });
        // The workspace can be destroyed during this wait, so the pointer is tested again before
        // store and sessions are used.
        co_await store.persist();
        if (!workspace)
            co_return;
    }

    // Fetched only now, since a pointer taken before the history was changed might no longer be
    // valid.
    const Run* run = store.history().run(runID);
    if (!run)
        co_return;
    const ConversationSession& session = sessions.of(context).session();
    // With no current run, a run that finished 2 s ago still counts, and one that finished 4 s ago
    // does not.
    const bool finishedJustNow = !session.currentRun && run->finishedAt &&
                                 Timestamp::fromDateTime(Clock::current().now()).secondsSince(*run->finishedAt) <
                                     recentFinishSeconds;
    // A step that is no longer the latest visual one keeps its frame but does not publish it, so
    // an old picture cannot replace a newer one.
    if (session.monitor.latestVisualOperation == operation.id &&
        (session.currentRun == std::optional<QUuid>(runID) || finishedJustNow) && services.publish)
        services.publish(snapshot, *run);
}

}  // namespace

std::function<QCoro::Task<std::optional<ChatImageReference>>(const QString& dataURL)> storedOffThread(QString folder)
{
    // storedInFolder copies its arguments, so the returned task does not depend on the caller's
    // dataURL reference.
    return [folder = std::move(folder)](const QString& dataURL) { return storedInFolder(folder, dataURL); };
}

std::optional<CancellationToken> start(Workspace& workspace, const RunContext& context, Services services)
{
    WorkspaceSessions& sessions = workspace.sessions();
    const std::optional<ChatOperation> operation = sessions.of(context).runOperation();
    if (!operation)
        return std::nullopt;
    if (operation->visualSnapshot() && operation->visualSnapshot()->source != OperationVisualSnapshot::Source::chrome)
        return std::nullopt;
    if (operation->detail == u"chrome_screenshot")
        return std::nullopt;
    const std::optional<QUuid> runID = sessions.of(context).currentRun();
    if (!runID || context.cancellation.isCancelled())
        return std::nullopt;
    // The frame gets a token of its own, apart from the run's: after the check above the run's
    // cancellation is not asked again, and the frame can still reach a run that has finished.
    CancellationToken token;
    sessions.of(context).session().monitor.pendingChromeFrame = token;
    async::launch(frameTask(QPointer<Workspace>(&workspace), context, *runID, *operation, token, std::move(services)));
    return token;
}

}  // namespace chromeframes
