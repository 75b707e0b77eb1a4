#pragma once

#include "tools/TerminalSessions.h"

#include <map>
#include <memory>

class ProjectTerminals;
class ProjectTerminalSession;

// The project desk's terminal store as the tools read it. One session object
// always answers as the same TerminalSession, so a tool can tell whether the
// session changed while it waited.
class ProjectTerminalSessions : public TerminalSessions {
public:
    explicit ProjectTerminalSessions(ProjectTerminals& terminals) : m_terminals(terminals) {}

    std::shared_ptr<TerminalSession> session(const QString& folder, const QUuid& chat) const override;

private:
    struct Entry {
        std::weak_ptr<ProjectTerminalSession> session;
        std::shared_ptr<TerminalSession> view;
    };

    ProjectTerminals& m_terminals;
    mutable std::map<const ProjectTerminalSession*, Entry> m_views;
};
