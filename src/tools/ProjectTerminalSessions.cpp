#include "tools/ProjectTerminalSessions.h"

#include "projects/ProjectTerminals.h"

namespace {

// Holds the session weakly, so a tool that keeps a view does not keep the session alive.
class SessionView : public TerminalSession {
public:
    explicit SessionView(std::weak_ptr<ProjectTerminalSession> session) : m_session(std::move(session)) {}
    QString recentOutput() const override
    {
        const std::shared_ptr<ProjectTerminalSession> session = m_session.lock();
        return session ? session->recentOutput() : QString();
    }

private:
    // The store owns the session; a dropped one reads as empty.
    std::weak_ptr<ProjectTerminalSession> m_session;
};

}  // namespace

std::shared_ptr<TerminalSession> ProjectTerminalSessions::session(const QString& folder, const QUuid& chat) const
{
    // Each lookup first drops entries whose session is gone, so the map does not grow with closed
    // ones.
    for (auto it = m_views.begin(); it != m_views.end();)
        it = it->second.session.expired() ? m_views.erase(it) : std::next(it);
    const std::shared_ptr<ProjectTerminalSession> found = m_terminals.session(folder, chat);
    if (!found)
        return nullptr;
    Entry& entry = m_views[found.get()];
    // The address alone does not identify a session, as a new one may reuse a freed address.
    // Comparing the locked pointer too gives such a session a fresh view.
    if (!entry.view || entry.session.lock() != found) {
        entry.session = found;
        entry.view = std::make_shared<SessionView>(found);
    }
    return entry.view;
}
