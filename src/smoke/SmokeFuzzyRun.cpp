/*
 * Sends one free prompt in a new chat and records what came of it: model, timing, operations,
 * reply and verdict. Errors up to the end of the turn are kept in the report instead of leaving
 * the function, so the closing screenshot is attempted after a failed turn too. An error from the
 * screenshot itself does leave, and the caller's handler then marks the run as failed.
 */
#include "smoke/SmokeFuzzyRun.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "smoke/SmokeCapture.h"
#include "smoke/SmokeFailure.h"
#include "smoke/SmokeReport.h"
#include "smoke/SmokeScene.h"
#include "smoke/SmokeTurn.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "ui/window/DesktopView.h"

#include <QDir>
#include <QJsonArray>

namespace LiveStudioSmoke {

namespace {

// A smoke failure's own message, else the failure's description.
QString messageOf(std::exception_ptr error)
{
    // An exception_ptr can only be examined by throwing it again, hence the rethrow into a local
    // catch.
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure.message;
    } catch (...) {
    }
    return async::describe(error);
}

// The connection TAMSEL_SMOKE_CONNECTION names, made the choice.
void applyConnectionOverride(Workspace& workspace)
{
    // An unset or blank variable leaves the current choice alone. Otherwise the name must match
    // exactly, and the first connection with that name is used.
    const QString name = text::trimmed(qEnvironmentVariable("TAMSEL_SMOKE_CONNECTION"));
    if (name.isEmpty())
        return;
    const APIConnection* named = nullptr;
    for (const APIConnection& connection : workspace.connections().items()) {
        if (connection.name == name) {
            named = &connection;
            break;
        }
    }
    // A connection without an enabled model is refused like an unknown one, which also makes
    // first() below valid.
    if (!named || named->enabledModels().isEmpty())
        throw Failure(missingConnectionText + name);
    const std::optional<ModelChoice>& choice = workspace.models().choice();
    // If the current choice is already on this connection, its model stays; otherwise the first
    // enabled model is taken.
    if (!choice || choice->connection.id != named->id)
        workspace.models().use(ModelChoice{*named, named->enabledModels().first()});
}

}  // namespace

QCoro::Task<> runFuzzy(SmokeScene& scene, Report& report, QString prompt)
{
    Workspace& workspace = scene.workspace();
    ConversationActions::of(workspace).newChat();
    // Timing starts before the connection is chosen and the key is fetched, so the total is longer
    // than the turn alone.
    const qint64 start = Clock::current().monotonicMs();
    // Used on both the normal and the failure path, so the report gets the time and the rounds
    // either way.
    const auto totals = [&] {
        report.values.insert(QStringLiteral("totalMs"), Clock::current().monotonicMs() - start);
        report.values.insert(QStringLiteral("rounds"), workspace.sessions().shown().modelRounds());
    };
    // The error is handled after the try, and the function then carries on to the screenshot.
    std::exception_ptr failure;
    try {
        // Inside the try, so a wrong connection name ends up in the report like any other failure.
        applyConnectionOverride(workspace);
        const std::optional<ModelChoice> choice = workspace.models().choice();
        if (!choice)
            throw Failure(noChoiceText);
        report.values.insert(QStringLiteral("connection"), choice->connection.name);
        report.apiKey = co_await workspace.connections().keyForRequest(choice->connection);
        report.values.insert(QStringLiteral("model"), report.clean(choice->model));
        report.values.insert(QStringLiteral("effort"), reasoningeffort::rawValue(workspace.models().reasoningPreferences().effort));
        const Turn turn = co_await send(prompt, scene.turns(), 720000);
        report.values.insert(QStringLiteral("status"), turn.run.status);
        QJsonArray ops;
        for (const QString& op : turn.ops())
            ops.append(report.clean(op));
        report.values.insert(QStringLiteral("ops"), ops);
        report.values.insert(QStringLiteral("reply"), report.clean(turn.reply));
        // A reply alone is not enough: the turn must have completed and performed at least one
        // operation, so a purely conversational answer counts as not passed.
        report.passed = turn.run.status == runstatus::completed && !turn.reply.isEmpty() && !turn.ops().isEmpty();
        totals();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        report.passed = false;
        report.values.insert(QStringLiteral("status"), QStringLiteral("失败"));
        report.values.insert(QStringLiteral("error"), report.clean(messageOf(failure)));
        // After an error there may be no Turn to ask, so the operations come from the first run in
        // the workspace history. The list stays empty when there is no run or it has no
        // operations, and it replaces whatever was recorded before.
        QJsonArray ops;
        const QList<Run>& runs = workspace.history().runs;
        if (!runs.isEmpty() && runs.first().operations) {
            for (const ChatOperation& operation : *runs.first().operations)
                ops.append(report.clean(operation.detail));
        }
        report.values.insert(QStringLiteral("ops"), ops);
        totals();
    }
    // The header row and the transcript follow the turn through deferred
    // refreshes: they run before the picture is taken, as in the other scenarios.
    if (DesktopView* view = scene.desktop())
        view->refreshNow();
    // Leaves the event loop time to paint the refreshed view before it is captured.
    co_await async::sleepContinuous(std::chrono::milliseconds(350));
    co_await captureWindow(scene.host(), QDir(report.outputDirectory).filePath(QStringLiteral("fuzzy_result.png")));
}

}  // namespace LiveStudioSmoke
