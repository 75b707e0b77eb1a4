// The work of a started model turn: the registered kinds in order, then the
// ordinary agent turn with the turn's settings.
#include "turns/TurnLifecycle.h"

#include "base/Errors.h"
#include "provider/Connections.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// The http and https addresses in a text.
QSet<QUrl> webURLs(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(https?://[^\s<>"'）)】」]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QSet<QUrl> urls;
    for (auto match = pattern.globalMatch(text); match.hasNext();) {
        const QUrl url(match.next().captured(0));
        if (url.isValid() && !url.host().isEmpty())
            urls.insert(url);
    }
    return urls;
}

}  // namespace

void TurnLifecycle::addWorkKind(TurnWorkKind kind)
{
    const auto after = std::upper_bound(m_workKinds.begin(), m_workKinds.end(), kind.rank,
                                        [](TurnWorkKind::Rank rank, const TurnWorkKind& listed) { return rank < listed.rank; });
    m_workKinds.insert(after, std::move(kind));
}

SessionWork TurnLifecycle::modelWork(TurnInputs inputs, bool& steerable) const
{
    bool claimed = inputs.addressedRoles.has_value() || inputs.groupMembers.has_value();
    for (const TurnWorkKind& kind : m_workKinds)
        claimed = claimed || (kind.applies && kind.applies(inputs));
    steerable = !claimed;
    QPointer<TurnLifecycle> self(const_cast<TurnLifecycle*>(this));
    return [self, inputs](RunContext context) -> QCoro::Task<> {
        if (!self)
            return []() -> QCoro::Task<> { co_return; }();
        return self->runModelWork(context, inputs);
    };
}

void TurnLifecycle::announce(const RunContext& context, const QString& activity)
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    sessions.of(context).flushStreamFrame(true);
    StreamFrame frame = sessions.of(context).runFrame();
    frame.activity = activity;
    sessions.of(context).setRunFrame(frame);
}

QCoro::Task<> TurnLifecycle::runModelWork(RunContext context, TurnInputs inputs)
{
    QPointer<TurnLifecycle> self(this);
    QString key;
    bool keyRead = false;
    auto readKey = [&] {
        if (!keyRead)
            key = m_workspace.connections().keyForRequest(inputs.choice.connection);
        keyRead = true;
    };
    for (const TurnWorkKind& kind : m_workKinds) {
        if (!kind.applies || !kind.applies(inputs) || !kind.run)
            continue;
        readKey();
        const bool took = co_await kind.run(context, inputs, key);
        if (!self)
            co_return;
        if (took)
            co_return;
    }
    readKey();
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
    request.admitted = webURLs(inputs.turn.message.text);
    request.useBrowser = inputs.turn.useBrowser;
    request.useTools = inputs.turn.useTools;
    if (inputs.turn.preferences)
        request.preferences = ReasoningPreferences::fromJson(*inputs.turn.preferences);
    request.collaboration = inputs.turn.collaboration;
    co_await m_agentTurn(context, std::move(request));
}
