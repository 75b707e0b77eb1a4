/*
 * Decides two things for a round's tool calls: approval forced by the session overrides the
 * workspace's access, and usable names come from the request's tool definitions.
 */
#include "agent/AgentRound.h"

#include "store/Workspace.h"
#include "trace/ConversationSession.h"

Access AgentRound::callMode() const
{
    if (context.session && context.session->requiresApproval)
        return Access::ask;
    return workspace.access();
}

QSet<QString> AgentRound::offeredNames() const
{
    QSet<QString> names;
    for (const QJsonObject& definition : plan.requestTools)
        names.insert(roundplan::functionName(definition));
    return names;
}
