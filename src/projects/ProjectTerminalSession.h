#pragma once

#include "platform/ChildProcess.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <sys/types.h>

class TerminalEngine;

// The process calls of the close sequence, replaceable in tests.
struct TerminalSignals {
    std::function<pid_t(int fd)> foregroundGroup;  // of the pty, read through its master side
    std::function<pid_t(pid_t pid)> sessionOf;     // -1 when the process is gone
    std::function<void(pid_t pid, int sig)> send;  // a negative pid names a process group

    static TerminalSignals system();
};

// One embedded terminal: a login shell on its own pseudo-terminal in a
// folder. The session owns its engine (screen, scroll-back, program); views
// only draw it, so a new pane shows the same screen and program. Made with
// std::make_shared: the close sequence keeps the session alive until it ends.
class ProjectTerminalSession : public QObject, public std::enable_shared_from_this<ProjectTerminalSession> {
    Q_OBJECT
public:
    static constexpr int kRecentCharacters = 12000;

    // Starts shell with arguments in folder (already normalised); finished()
    // is true at once when the pty or the child could not be made.
    ProjectTerminalSession(QString folder, QString shell, QStringList arguments,
                           TerminalSignals calls = TerminalSignals::system());
    ~ProjectTerminalSession() override;

    // TERM, COLORTERM and LANG, then LOGNAME, USER, DISPLAY and HOME and the
    // desktop session's WAYLAND_DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR and
    // DBUS_SESSION_BUS_ADDRESS where app has them. LANG is en_US.UTF-8 where
    // that locale exists, else C.UTF-8.
    static ChildEnvironment defaultEnvironment(const ChildEnvironment& app);

    TerminalEngine& engine() const { return *m_engine; }
    const QString& folder() const { return m_folder; }
    bool finished() const { return m_finished; }
    bool closing() const { return m_closing; }

    // The terminal's text without line breaks at either end, at most its last 12,000 characters.
    QString recentOutput() const;

    // SIGHUP to the foreground command's group and the shell; what is left
    // after 0.6 s gets SIGKILL. Returns at once; nothing on a finished,
    // closing or not running session.
    void close();

    // The first half of the close sequence: sets closing and sends SIGHUP.
    // False when there was nothing to end.
    bool hangUp();
    // The second half, at once: SIGKILL to what still runs, then the shell is reaped.
    void killNow();

signals:
    void finishedChanged();

private:
    QCoro::Task<> followUp(std::shared_ptr<ProjectTerminalSession> self);
    void markFinished();

    QString m_folder;
    TerminalSignals m_signals;
    std::unique_ptr<TerminalEngine> m_engine;
    bool m_finished = false;
    bool m_closing = false;
    pid_t m_group = -1;  // the foreground group signalled at the close
};
