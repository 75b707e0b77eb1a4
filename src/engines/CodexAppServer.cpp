/*
 * Lends one child handle to one turn at a time and parks it between turns for reuse. checkout
 * marks the pool busy and hands out the parked child or a fresh handle; the turn must give it back
 * through release or abandon, since only those two clear the mark. release parks a healthy child
 * and starts an expiry timer, and discardIdle stops it on expiry, on a mismatch in checkout or
 * when the application is about to quit.
 */
#include "engines/CodexAppServer.h"

#include <QCoreApplication>
#include <QFileInfo>

CodexAppServer& CodexAppServer::shared()
{
    static CodexAppServer pool;
    static const bool hooked = [] {
        // The idle server goes while the event loop still exists, not at static destruction.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { pool.discardIdle(); });
        return true;
    }();
    Q_UNUSED(hooked);
    return pool;
}

namespace {

// Part of the key, so a program replaced on disk with a new time no longer matches the parked
// server. A missing file gives nullopt, and two nullopts compare equal.
std::optional<QDateTime> modifiedAt(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime stamp = info.lastModified().toUTC();
    return stamp.isValid() ? std::optional<QDateTime>(stamp) : std::nullopt;
}

}  // namespace

std::shared_ptr<CLIChild> CodexAppServer::checkout(const QString& binary, const QString& home, const CLISystemProxy& route)
{
    if (m_busy)
        return nullptr;
    m_busy = true;
    if (m_clock && m_expiry)
        m_clock->cancel(m_expiry);
    m_expiry = 0;
    const Key key{binary, modifiedAt(binary), home, route};
    // The deadline is tested here as well, so a server past its 600 seconds is not handed out even
    // if the timer has yet to run.
    if (m_idle && m_key == key && Clock::current().continuousMs() < m_deadline && m_idle->isRunning()) {
        auto child = std::move(m_idle);
        m_idle.reset();
        return child;
    }
    discardIdle();
    m_key = key;
    return std::make_shared<CLIChild>();
}

void CodexAppServer::release(const std::shared_ptr<CLIChild>& child, bool healthy)
{
    m_busy = false;
    if (!healthy) {
        child->stop();
        return;
    }
    m_idle = child;
    m_clock = &Clock::current();
    m_deadline = m_clock->continuousMs() + kIdleMs;
    const qint64 due = m_deadline;
    m_expiry = m_clock->scheduleContinuous(kIdleMs, [this, due] {
        m_expiry = 0;
        // A later release moves the deadline, so a timer from an earlier one leaves the newly
        // parked child alone.
        if (m_deadline == due)
            discardIdle();
    });
}

void CodexAppServer::abandon(const std::shared_ptr<CLIChild>& child)
{
    m_busy = false;
    child->stop();
}

void CodexAppServer::discardIdle()
{
    if (m_clock && m_expiry)
        m_clock->cancel(m_expiry);
    m_expiry = 0;
    if (m_idle) {
        m_idle->stop();
        m_idle.reset();
    }
    m_key.reset();
}
