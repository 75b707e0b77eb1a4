/*
 * Turns a short description into a role profile with a single model request. The shorter
 * generateRole looks up the current model choice and hands over to the longer one, which fetches
 * the key, sends the prompt and description, and passes the reply to draftFrom for decoding and
 * checking.
 */
#include "roles/RoleDrafting.h"

#include "base/Errors.h"
#include "provider/Connections.h"
#include "provider/ModelAPI.h"
#include "provider/ModelSelection.h"
#include "roles/records/RoleGroupLogic.h"
#include "store/Workspace.h"

#include <QJsonArray>

namespace roledrafting {

namespace {

// The keys read here must stay the same as those systemPrompt asks the model for.
struct Fields {
    QString name;
    QString summary;
    QString instructions;

    static Fields fromJson(const QJsonObject& o)
    {
        return {json::requireString(o, QStringLiteral("name")), json::requireString(o, QStringLiteral("summary")),
                json::requireString(o, QStringLiteral("instructions"))};
    }
};

QJsonObject message(const QString& role, const QString& content)
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

}  // namespace

GPTProfile draftFrom(const QJsonObject& reply)
{
    const Fields fields = RoleGroupLogic::decode<Fields>(reply);
    GPTProfile profile = GPTProfile::make();
    profile.name = fields.name;
    profile.summary = fields.summary;
    profile.instructions = fields.instructions;
    profile = profile.cleaned();
    // Tested after cleaned, so a name of blanks alone is caught too. An empty summary is allowed.
    if (profile.name.isEmpty() || profile.instructions.isEmpty())
        throw WorkspaceError(incompleteDraft);
    return profile;
}

// The workspace is held by reference and must live until the key has arrived; the other arguments
// are copies owned by the coroutine.
QCoro::Task<GPTProfile> generateRole(Workspace& workspace, QString description, ModelChoice choice,
                                     CancellationToken token)
{
    ModelTurn turn;
    turn.connection = choice.connection;
    turn.key = co_await workspace.connections().keyForRequest(choice.connection);
    turn.model = choice.model;
    turn.messages = QJsonArray{message(QStringLiteral("system"), systemPrompt), message(QStringLiteral("user"), description)};
    const QJsonObject reply = co_await ModelAPI::complete(std::move(turn), TurnCallbacks{}, token);
    // A cancellation that arrives together with the reply still ends in Cancelled, not in a draft.
    token.throwIfCancelled();
    co_return draftFrom(reply);
}

QCoro::Task<GPTProfile> generateRole(Workspace& workspace, QString description, CancellationToken token)
{
    const std::optional<ModelChoice> choice = workspace.models().choice();
    if (!choice)
        throw WorkspaceError(noModelChosen);
    co_return co_await generateRole(workspace, std::move(description), *choice, std::move(token));
}

}  // namespace roledrafting
