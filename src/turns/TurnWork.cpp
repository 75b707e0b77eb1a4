/*
 * Carries a started model turn from its inputs to an answer. The inputs are first wrapped into
 * session work, together with a verdict on whether the turn can be steered. When that work runs,
 * the registered kinds are tried in rank order until one reports that it took the turn; if none
 * does, the turn's settings go into one request for the agent call. Kinds and agent call share one
 * connection key, read at most once per run.
 */
#include "turns/TurnWork.h"

#include "base/Errors.h"
#include "base/LoweredText.h"
#include "commands/RunLoopHeuristics.h"
#include "provider/Connections.h"
#include "store/Workspace.h"
#include "turns/TurnLifecycle.h"

#include <QPointer>
#include <algorithm>

void TurnWork::addKind(TurnWorkKind kind)
{
    // Searching for the first greater rank puts a new kind behind those of equal rank: with ranks
    // 10, 20, 20 listed, another 20 goes to index 3, so ties run in the order they were added.
    const auto after = std::upper_bound(m_kinds.begin(), m_kinds.end(), kind.rank,
                                        [](TurnWorkKind::Rank rank, const TurnWorkKind& listed) { return rank < listed.rank; });
    m_kinds.insert(after, std::move(kind));
}

SessionWork TurnWork::work(TurnInputs inputs, bool& steerable)
{
    bool claimed = inputs.addressedRoles.has_value() || inputs.groupMembers.has_value();
    {
        const LoweredText lowered(inputs.request);
        for (const TurnWorkKind& kind : m_kinds)
            claimed = claimed || (kind.applies && kind.applies(inputs));
    }
    steerable = !claimed;
    // The work lives as long as its lifecycle.
    QPointer<TurnLifecycle> self(&m_turns);
    // The lambda is no coroutine itself: run takes the inputs by value into its own frame, and
    // when the lifecycle is already gone an empty task is returned without touching this.
    return [self, this, inputs](RunContext context) -> QCoro::Task<> {
        if (!self)
            return []() -> QCoro::Task<> { co_return; }();
        return run(context, inputs);
    };
}

QCoro::Task<> TurnWork::run(RunContext context, TurnInputs inputs)
{
    QPointer<TurnLifecycle> self(&m_turns);
    Workspace& workspace = m_turns.workspace();
    QString key;
    bool keyRead = false;
    for (qsizetype at = 0; at < m_kinds.size(); ++at) {
        // The next kind that takes the turn; the rules asked one after another lowercase the request once.
        {
            const LoweredText lowered(inputs.request);
            while (at < m_kinds.size()
                   && (!m_kinds.at(at).applies || !m_kinds.at(at).applies(inputs) || !m_kinds.at(at).run))
                ++at;
        }
        if (at == m_kinds.size())
            break;
        const TurnWorkKind& kind = m_kinds.at(at);
        // A flag records the read, whatever the key holds, and self is checked after the await
        // because this may be gone by then.
        if (!std::exchange(keyRead, true)) {
            key = co_await workspace.connections().keyForRequest(inputs.choice.connection);
            if (!self)
                co_return;
        }
        // A kind that answers false hands the turn on; the search resumes behind it, so no kind
        // runs twice.
        const bool took = co_await kind.run(context, inputs, key);
        if (!self)
            co_return;
        if (took)
            co_return;
    }
    if (!keyRead) {
        key = co_await workspace.connections().keyForRequest(inputs.choice.connection);
        if (!self)
            co_return;
    }
    if (!m_agentTurn)
        throw WorkspaceError(QStringLiteral("无法运行模型：智能体未接入。"));

    ModelRunRequest request;
    request.choice = inputs.choice;
    request.key = key;
    request.messages = inputs.messages;
    request.conversation = inputs.turn.conversation;
    if (inputs.turn.directory)
        request.directory = inputs.turn.directory->localPath();
    for (const StoredUrl& folder : inputs.turn.projectDirectories.value_or(QList<StoredUrl>{}))
        request.projectDirectories.append(folder.localPath());
    request.mode = inputs.mode;
    request.admitted = RunLoopHeuristics::webURLs(inputs.turn.message.text);
    request.useBrowser = inputs.turn.useBrowser;
    request.useTools = inputs.turn.useTools;
    if (inputs.turn.preferences)
        request.preferences = ReasoningPreferences::readOrDefault(*inputs.turn.preferences);
    request.collaboration = inputs.turn.collaboration;
    co_await m_agentTurn(context, std::move(request));
}
