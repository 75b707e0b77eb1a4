/*
 * Holds the sessions in a hash for lookup and their conversation IDs in a list for age order. open
 * and close change both together, which lets other methods look up an ID from the list without
 * checking for null.
 */
#include "store/SessionRouter.h"

#include "store/Workspace.h"

SessionRouter::SessionRouter(QObject* owner)
    : m_owner(owner),
      m_idle(std::make_shared<ConversationSession>(owner)),
      m_detached(std::make_shared<ConversationSession>(owner))
{
}

ConversationSession& SessionRouter::projected(const std::optional<QUuid>& selected) const
{
    if (selected) {
        if (ConversationSession* session = find(*selected))
            return *session;
    }
    if (!m_order.isEmpty())
        return *m_sessions.value(m_order.first());
    return *m_idle;
}

ConversationSession& SessionRouter::execution(const RunContext* context, const std::optional<QUuid>& selected) const
{
    if (context && context->session) {
        // holds() must come first: it compares addresses only, so the session is not dereferenced
        // until it is known to be alive.
        if (holds(context->session) && context->session->workspace == m_owner)
            return *context->session;
        // A run of this Workspace whose session has already been dropped
        // writes into a scratch session, never into another conversation's.
        if (context->workspace && static_cast<QObject*>(context->workspace) == m_owner)
            return *m_detached;
    }
    // Outside any run, or a run of another Workspace: the session shown.
    return projected(selected);
}

ConversationSession* SessionRouter::find(const QUuid& conversation) const
{
    const auto found = m_sessions.constFind(conversation);
    return found == m_sessions.constEnd() ? nullptr : found.value().get();
}

ConversationSession& SessionRouter::open(const QUuid& conversation, bool* created)
{
    // Set before the lookup, so the flag is also valid when an existing session is returned.
    if (created)
        *created = false;
    if (ConversationSession* session = find(conversation))
        return *session;
    auto session = std::make_shared<ConversationSession>(m_owner);
    m_sessions.insert(conversation, session);
    m_order.append(conversation);
    if (created)
        *created = true;
    return *session;
}

void SessionRouter::close(const QUuid& conversation)
{
    const std::shared_ptr<ConversationSession> session = m_sessions.take(conversation);
    m_order.removeAll(conversation);
    // With A and B live, closing A just drops it from the router; closing B then makes B the idle
    // session, replacing the previous one. An unknown ID leaves m_idle alone, so it never becomes
    // null.
    if (session && m_sessions.isEmpty())
        m_idle = session;
}

QList<ConversationSession*> SessionRouter::live() const
{
    QList<ConversationSession*> sessions;
    sessions.reserve(m_order.size());
    for (const QUuid& id : m_order)
        sessions.append(m_sessions.value(id).get());
    return sessions;
}

// The detached session is not searched, so holds() is false for it.
std::shared_ptr<ConversationSession> SessionRouter::share(const ConversationSession* session) const
{
    if (m_idle.get() == session)
        return m_idle;
    for (const auto& held : m_sessions)
        if (held.get() == session)
            return held;
    return nullptr;
}

// The idle session has no entry in the hash and gives none, even if it belonged to a conversation
// before.
std::optional<QUuid> SessionRouter::conversationOf(const ConversationSession& session) const
{
    for (auto it = m_sessions.constBegin(); it != m_sessions.constEnd(); ++it)
        if (it.value().get() == &session)
            return it.key();
    return std::nullopt;
}
