/*
 * Plays a two-turn weather chat and judges whether the model first asked back and then used its
 * tool. Both prompts go through send in one new conversation, and the cleaned results are stored
 * in the report entry as they arrive. The verdict comes last: a miss is thrown as Failure, so
 * "passed" is written only on success.
 */
#include "smoke/WeatherScenario.h"

#include "base/Async.h"
#include "smoke/SmokeCapture.h"
#include "smoke/SmokeFailure.h"
#include "smoke/SmokeTurn.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"

#include <QDir>
#include <QJsonArray>

namespace LiveStudioSmoke {

namespace {

QJsonArray cleaned(const QStringList& ops, const std::function<QString(const QString&)>& clean)
{
    QJsonArray array;
    for (const QString& op : ops)
        array.append(clean(op));
    return array;
}

void store(QJsonObject& entry, const QString& prefix, const Turn& turn, const ScenarioContext& context)
{
    // The prefix makes the keys, so "turn1" gives turn1Ms, turn1Reply and turn1Ops.
    entry.insert(prefix + QStringLiteral("Ms"), turn.ms);
    entry.insert(prefix + QStringLiteral("Reply"), context.clean(turn.reply));
    entry.insert(prefix + QStringLiteral("Ops"), cleaned(turn.ops(), context.clean));
}

bool noFailedStep(const Run& run)
{
    // A run without an operations list has no failed step; whether the tool ran at all is tested
    // by the caller.
    if (!run.operations)
        return true;
    for (const ChatOperation& operation : *run.operations) {
        if (operation.state == ChatOperation::State::failed)
            return false;
    }
    return true;
}

}  // namespace

QCoro::Task<void> weatherScenario(ScenarioContext& context, QJsonObject& entry)
{
    Workspace& workspace = context.workspace;
    ConversationActions::of(workspace).newChat();
    const Turn first = co_await send(QStringLiteral("今天天气怎么样"), *context.turns, 120000);
    // Stored before the next send, so the first turn's figures are in entry even when the second
    // turn throws.
    store(entry, QStringLiteral("turn1"), first, context);
    const Turn second = co_await send(QStringLiteral("深圳"), *context.turns, 120000);
    store(entry, QStringLiteral("turn2"), second, context);
    co_await async::sleepContinuous(std::chrono::milliseconds(350));
    // The picture has to show this conversation, so it is selected again if the selection moved
    // during the pause.
    if (workspace.selected() != second.run.conversation)
        ConversationActions::of(workspace).select(second.run.conversation);
    co_await captureWindow(context.host, QDir(context.outputDirectory).filePath(QStringLiteral("02_weather_multiturn.png")));
    // Judged after the capture, so a failing run leaves its picture too. A first turn that already
    // called a tool fails here, even if its reply was good.
    const bool passed = first.ok() && second.ok() && first.ops().isEmpty() &&
                        second.ops().contains(QStringLiteral("query_weather")) && noFailedStep(second.run);
    if (!passed)
        throw Failure(weatherFailureText);
    entry.insert(QStringLiteral("passed"), true);
}

}  // namespace LiveStudioSmoke
