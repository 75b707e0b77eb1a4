#pragma once

#include <QString>
#include <QUuid>
#include <memory>

// One embedded terminal of a chat, as the tools read it.
class TerminalSession {
public:
    virtual ~TerminalSession() = default;
    // The whole text without leading and trailing line breaks, at most its last 12,000 characters.
    virtual QString recentOutput() const = 0;
};

// The embedded terminals of the project desk, by folder and chat.
class TerminalSessions {
public:
    virtual ~TerminalSessions() = default;
    // The live session opened at folder (standardised, links resolved) for chat, or none.
    virtual std::shared_ptr<TerminalSession> session(const QString& folder, const QUuid& chat) const = 0;
};
