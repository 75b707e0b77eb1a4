/*
 * Asks one short question in a new chat and passes only when the turn completes with a non-empty
 * reply and no named operations. The time, reply and operation count are entered and the
 * screenshot is taken before the verdict, so a turn that fails it still leaves its evidence.
 */
#include "smoke/SmokeScenarios.h"

#include "base/Async.h"
#include "smoke/SmokeCapture.h"
#include "smoke/SmokeFailure.h"
#include "smoke/SmokeTurn.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"

#include <QDir>
#include <chrono>
#include <stdexcept>

namespace LiveStudioSmoke {

namespace {

const QString prompt = QStringLiteral("HTTP 422 和 400 的核心区别是什么？");
constexpr qint64 turnLimitMs = 120000;
constexpr std::chrono::milliseconds shotPause{300};

}  // namespace

QCoro::Task<void> quickQuestionScenario(ScenarioContext& context, QJsonObject& entry)
{
    Workspace& workspace = context.workspace;
    if (!context.turns)
        throw std::logic_error("no turn road");
    ConversationActions::of(workspace).newChat();
    const Turn turn = co_await send(prompt, *context.turns, turnLimitMs);
    entry.insert(QStringLiteral("totalMs"), turn.ms);
    entry.insert(QStringLiteral("reply"), context.clean ? context.clean(turn.reply) : turn.reply);
    entry.insert(QStringLiteral("opsCount"), qint64(turn.ops().size()));
    co_await async::sleepContinuous(shotPause);
    // The selection can change during the pause; it is put back so that the shot shows the
    // conversation that was asked.
    if (workspace.selected() != turn.run.conversation)
        ConversationActions::of(workspace).select(turn.run.conversation);
    co_await captureWindow(context.host, QDir(context.outputDirectory).filePath(QStringLiteral("03_quick_qa.png")));
    if (!turn.ok() || !turn.ops().isEmpty())
        throw Failure(QStringLiteral("简短问答未通过。"));
    entry.insert(QStringLiteral("passed"), true);
}

}  // namespace LiveStudioSmoke
