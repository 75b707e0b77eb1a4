/*
 * Runs one shell in a TerminalEngine and ends it in two steps: hangUp() sends SIGHUP, and
 * killNow() later sends SIGKILL to what is left. close() starts both, with followUp() waiting in
 * between. The finished flag, set by the engine's signal or a failed start, holds back signals to
 * a shell known to have ended, and the group recorded by hangUp() tells killNow() which command to
 * end.
 */
#include "projects/ProjectTerminalSession.h"

#include "base/Async.h"
#include "base/Text.h"
#include "platform/TerminalEngine.h"

#include <chrono>
#include <csignal>
#include <locale.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

bool localeExists(const char* name)
{
    const locale_t locale = ::newlocale(LC_ALL_MASK, name, locale_t(nullptr));
    if (!locale)
        return false;
    ::freelocale(locale);
    return true;
}

}  // namespace

TerminalSignals TerminalSignals::system()
{
    TerminalSignals calls;
    // The -1 for a closed descriptor makes hangUp() skip the group and signal the shell alone.
    calls.foregroundGroup = [](int fd) { return fd >= 0 ? ::tcgetpgrp(fd) : pid_t(-1); };
    calls.sessionOf = [](pid_t pid) { return ::getsid(pid); };
    calls.send = [](pid_t pid, int sig) { ::kill(pid, sig); };
    return calls;
}

ChildEnvironment ProjectTerminalSession::defaultEnvironment(const ChildEnvironment& app)
{
    ChildEnvironment environment;
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    static const bool english = localeExists("en_US.UTF-8");
    environment.insert(QStringLiteral("LANG"), english ? QStringLiteral("en_US.UTF-8") : QStringLiteral("C.UTF-8"));
    static const QStringList copied{
        QStringLiteral("LOGNAME"),         QStringLiteral("USER"),           QStringLiteral("DISPLAY"),
        QStringLiteral("HOME"),            QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XAUTHORITY"),
        QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
    };
    for (const QString& name : copied) {
        const auto it = app.constFind(name);
        if (it != app.cend())
            environment.insert(name, it.value());
    }
    return environment;
}

ProjectTerminalSession::ProjectTerminalSession(QString folder, QString shell, QStringList arguments,
                                               TerminalSignals calls)
    : m_folder(std::move(folder)), m_signals(std::move(calls)), m_engine(std::make_unique<TerminalEngine>())
{
    // Connected before the start, so an exit reported early is not missed.
    connect(m_engine.get(), &TerminalEngine::finished, this, &ProjectTerminalSession::markFinished);
    TerminalEngine::Launch launch;
    launch.program = std::move(shell);
    launch.arguments = std::move(arguments);
    launch.environment = defaultEnvironment(currentEnvironment());
    launch.directory = m_folder;
    // No signal is emitted: nobody can be connected during construction, so the creator has to
    // check finished().
    if (!m_engine->start(launch))
        m_finished = true;
}

ProjectTerminalSession::~ProjectTerminalSession() = default;

void ProjectTerminalSession::markFinished()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finishedChanged();
}

QString ProjectTerminalSession::recentOutput() const
{
    QString text = m_engine->text();
    qsizetype start = 0;
    qsizetype end = text.size();
    // Only line breaks are trimmed; spaces, such as the one after a prompt, stay.
    auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r'; };
    while (start < end && isBreak(text.at(start)))
        ++start;
    while (end > start && isBreak(text.at(end - 1)))
        --end;
    return text::graphemeSuffix(QStringView(text).mid(start, end - start), kRecentCharacters);
}

bool ProjectTerminalSession::hangUp()
{
    if (m_finished || m_closing)
        return false;
    if (!m_engine->isRunning())
        return false;
    m_closing = true;
    const pid_t shell = m_engine->pid();
    if (shell <= 0)
        return false;
    const pid_t group = m_signals.foregroundGroup(m_engine->masterFd());
    m_group = group;
    // The group must be in the shell's session, whose id is the shell's pid. With shell 500 and a
    // foreground group 620 in session 500, SIGHUP goes to -620 and then to 500. The test for a
    // positive number matters because negating -1 would address process 1.
    if (group > 0 && group != shell && m_signals.sessionOf(group) == shell)
        m_signals.send(-group, SIGHUP);
    m_signals.send(shell, SIGHUP);
    return true;
}

void ProjectTerminalSession::close()
{
    if (hangUp())
        async::launch(followUp(shared_from_this()));
}

void ProjectTerminalSession::killNow()
{
    const pid_t shell = m_engine->pid();
    if (shell <= 0)
        return;
    // The session is asked again because the numbers may have passed to unrelated processes since
    // the hang-up.
    if (m_group > 0 && m_group != shell && m_signals.sessionOf(m_group) == shell)
        m_signals.send(-m_group, SIGKILL);
    if (!m_finished && m_signals.sessionOf(shell) == shell)
        m_signals.send(shell, SIGKILL);
}

// The self argument keeps the session, and with it the engine, alive while the coroutine sleeps.
QCoro::Task<> ProjectTerminalSession::followUp(std::shared_ptr<ProjectTerminalSession> self)
{
    try {
        co_await async::sleep(600ms);
    } catch (...) {
    }
    self->killNow();
    // Waits up to 50 times 40 ms, 2 s in all, for the exit to be noticed before the session is let
    // go.
    for (int i = 0; i < 50 && !self->m_finished; ++i) {
        try {
            co_await async::sleep(40ms);
        } catch (...) {
        }
    }
}
