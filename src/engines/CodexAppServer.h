#pragma once

#include "base/Clock.h"
#include "engines/CLIChild.h"
#include "shell/CLISystemProxy.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

// Keeps at most one started codex app server alive between turns for 600
// seconds, for the next turn with the same program, home and proxy route.
// Main thread only.
class CodexAppServer {
public:
    struct Key {
        QString binary;
        std::optional<QDateTime> modified;
        QString home;
        CLISystemProxy route;
        bool operator==(const Key&) const = default;
    };

    static constexpr qint64 kIdleMs = 600'000;

    static CodexAppServer& shared();

    // None while another turn holds the server; else the idle server when its
    // key matches and it still runs, or a new handle to start as a persistent child.
    std::shared_ptr<CLIChild> checkout(const QString& binary, const QString& home, const CLISystemProxy& route);
    // Back after a turn: healthy servers wait for the next turn, others are stopped.
    void release(const std::shared_ptr<CLIChild>& child, bool healthy);
    // After a failed turn: not busy any more, the child stopped.
    void abandon(const std::shared_ptr<CLIChild>& child);
    void discardIdle();

    bool busy() const { return m_busy; }
    bool hasIdle() const { return bool(m_idle); }

private:
    std::optional<Key> m_key;
    std::shared_ptr<CLIChild> m_idle;
    bool m_busy = false;
    Clock* m_clock = nullptr;
    Clock::TimerId m_expiry = 0;
    qint64 m_deadline = 0;
};
