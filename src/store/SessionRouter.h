#pragma once

#include "base/RunContext.h"
#include "trace/ConversationSession.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

// The Workspace's conversation sessions: one per conversation with a live
// run, in the order they were created, plus the idle one that stands in when
// no conversation runs. Resolves which session a call acts on.
class SessionRouter {
public:
    explicit SessionRouter(QObject* owner);

    ConversationSession* find(const QUuid& conversation) const;
    // The conversation's session, created (and put last in order) when missing.
    ConversationSession& open(const QUuid& conversation, bool* created = nullptr);
    // Removes the conversation's session; when none remains it becomes the idle one.
    void close(const QUuid& conversation);

    // The live sessions, oldest first.
    QList<ConversationSession*> live() const;
    const QList<QUuid>& order() const { return m_order; }
    bool isEmpty() const { return m_order.isEmpty(); }
    ConversationSession& idle() const { return *m_idle; }

    // A shared handle of a session this router holds (for delayed work), or none.
    // Compares addresses only, so a pointer to a session already dropped is safe to ask about.
    std::shared_ptr<ConversationSession> share(const ConversationSession* session) const;
    bool holds(const ConversationSession* session) const { return share(session) != nullptr; }
    // The conversation a live session belongs to.
    std::optional<QUuid> conversationOf(const ConversationSession& session) const;

private:
    // Reached only through WorkspaceSessions, which hands out the shown session read only.
    friend class WorkspaceSessions;
    // The selected conversation's session, else the oldest live one, else idle.
    ConversationSession& projected(const std::optional<QUuid>& selected) const;
    // The session of the run that acts when it belongs to this owner, else
    // projected. A run of this owner whose session was dropped gets a scratch
    // session that nothing shows or saves.
    ConversationSession& execution(const RunContext* context, const std::optional<QUuid>& selected) const;

    QObject* m_owner;
    QHash<QUuid, std::shared_ptr<ConversationSession>> m_sessions;
    QList<QUuid> m_order;
    std::shared_ptr<ConversationSession> m_idle;
    std::shared_ptr<ConversationSession> m_detached;
};
