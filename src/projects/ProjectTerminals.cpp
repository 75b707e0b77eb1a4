/*
 * Keeps one terminal session per scope, a normalised folder with an optional chat, and separately
 * the set of chats whose terminal is shown. open() reuses a session that hasn't finished or starts
 * a new one. The closing methods take sessions out of the map before ending them, so a lookup no
 * longer finds one that is going away. close() and closeAll() leave the kill to each session's
 * delayed follow-up, whereas closeAllNow() blocks, does the waiting itself and emits no signals of
 * its own.
 */
#include "projects/ProjectTerminals.h"

#include "base/Errors.h"
#include "platform/TerminalEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>
#include <vector>

ProjectTerminals::ProjectTerminals(TerminalSignals calls, QObject* parent)
    : QObject(parent), m_signals(std::move(calls))
{
}

ProjectTerminals::~ProjectTerminals() = default;

QString ProjectTerminals::normalised(const QString& folder)
{
    const QString standard = QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder));
    char resolved[PATH_MAX];
    // Resolving links lets different spellings of a folder share one session. It fails for a
    // missing folder, and then the cleaned path serves as the key.
    if (::realpath(QFile::encodeName(standard).constData(), resolved))
        return QFile::decodeName(resolved);
    return standard;
}

std::shared_ptr<ProjectTerminalSession> ProjectTerminals::session(const QString& folder,
                                                                  const std::optional<QUuid>& chat) const
{
    const auto it = m_sessions.find(Scope{normalised(folder), chat});
    return it == m_sessions.end() ? nullptr : it->second;
}

std::shared_ptr<ProjectTerminalSession> ProjectTerminals::open(const QString& folder, const std::optional<QUuid>& chat,
                                                               const std::optional<QString>& shell,
                                                               const QStringList& arguments)
{
    const Scope scope{normalised(folder), chat};
    const auto it = m_sessions.find(scope);
    // A finished session stays in the map, so its last screen can still be looked up, until open()
    // replaces it.
    if (it != m_sessions.end() && !it->second->finished()) {
        show(chat);
        return it->second;
    }

    const QFileInfo info(scope.directory);
    if (!info.isDir())
        throw WorkspaceError(folderError);
    // Execute permission on a directory is what allows entering it, which the shell needs for its
    // working directory.
    if (::access(QFile::encodeName(scope.directory).constData(), X_OK) != 0)
        throw WorkspaceError(folderError);

    QString program;
    if (shell)
        program = *shell;
    else if (qEnvironmentVariableIsSet("SHELL"))
        program = qEnvironmentVariable("SHELL");
    else
        program = QStringLiteral("/bin/zsh");
    const QFileInfo shellInfo(program);
    // Applies to a given shell and to one from SHELL alike; a bare name such as "zsh" is refused,
    // as PATH is not searched.
    if (!program.startsWith(u'/') || !shellInfo.isFile() || !shellInfo.isExecutable())
        throw WorkspaceError(shellError);

    auto created = std::make_shared<ProjectTerminalSession>(scope.directory, program, arguments, m_signals);
    // Thrown before the map is touched, so a failed start leaves an earlier finished session in
    // place.
    if (created->finished())
        throw WorkspaceError(startError);
    // A finished session stored before has ended already; it is only dropped.
    m_sessions[scope] = created;
    emit sessionsChanged();
    show(chat);
    return created;
}

void ProjectTerminals::show(const std::optional<QUuid>& chat)
{
    // A session without a chat has no visibility to track, and a chat already shown causes no
    // second signal.
    if (!chat || m_visible.contains(*chat))
        return;
    m_visible.insert(*chat);
    emit visibleChatsChanged();
}

void ProjectTerminals::hide(const QUuid& chat)
{
    if (m_visible.remove(chat))
        emit visibleChatsChanged();
}

void ProjectTerminals::close(const QString& folder, const std::optional<QUuid>& chat)
{
    const auto it = m_sessions.find(Scope{normalised(folder), chat});
    if (it != m_sessions.end()) {
        // This copy keeps the session alive once its map entry is erased.
        const std::shared_ptr<ProjectTerminalSession> removed = it->second;
        m_sessions.erase(it);
        removed->close();
        emit sessionsChanged();
    }
    if (chat)
        hide(*chat);
}

void ProjectTerminals::close(const QUuid& chat)
{
    std::vector<std::shared_ptr<ProjectTerminalSession>> removed;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // A session without a chat never equals a given id, so those are left running.
        if (it->first.chat == chat) {
            removed.push_back(it->second);
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    // Closing waits until the loop is over, so nothing it sets off can disturb the iterator.
    for (const auto& session : removed)
        session->close();
    if (!removed.empty())
        emit sessionsChanged();
    hide(chat);
}

void ProjectTerminals::closeAll()
{
    const auto sessions = std::move(m_sessions);
    // A moved-from map is only guaranteed to be valid, not empty, hence the explicit clear.
    m_sessions.clear();
    for (const auto& [scope, session] : sessions)
        session->close();
    const bool hadVisible = !m_visible.isEmpty();
    m_visible.clear();
    if (!sessions.empty())
        emit sessionsChanged();
    if (hadVisible)
        emit visibleChatsChanged();
}

void ProjectTerminals::closeAllNow()
{
    const auto sessions = std::move(m_sessions);
    m_sessions.clear();
    m_visible.clear();
    std::vector<std::shared_ptr<ProjectTerminalSession>> ending;
    for (const auto& [scope, session] : sessions)
        if (session->hangUp())
            ending.push_back(session);

    QElapsedTimer clock;
    clock.start();
    // Checks each child for its exit and returns the sessions that still run. The raw pointers
    // stay valid because ending holds the owners.
    auto running = [&ending] {
        std::vector<ProjectTerminalSession*> left;
        for (const auto& session : ending) {
            session->engine().pollExit();
            if (!session->finished())
                left.push_back(session.get());
        }
        return left;
    };
    for (std::vector<ProjectTerminalSession*> left = running(); !left.empty() && clock.elapsed() < 600;
         left = running()) {
        std::vector<pollfd> fds;
        for (ProjectTerminalSession* session : left)
            if (session->engine().pidFd() >= 0)
                fds.push_back(pollfd{session->engine().pidFd(), POLLIN, 0});
        // With a descriptor for every session, poll() can sleep for the time left, 450 ms after
        // 150 have passed, and wakes on an exit. If one is lacking, the wait is at most 10 ms, so
        // that its exit is found by checking again. The clamp to 0 matters because poll() takes a
        // negative timeout as endless.
        const int wait = int(std::min<qint64>(600 - clock.elapsed(), fds.size() == left.size() ? 600 : 10));
        if (fds.empty())
            ::usleep(useconds_t(std::max(wait, 0)) * 1000);
        else
            ::poll(fds.data(), nfds_t(fds.size()), std::max(wait, 0));
    }
    // A shell that ended leaves no job behind either: one caught starting, before
    // its exec, can miss the hang-up.
    for (const auto& session : ending) {
        session->killNow();
        // The blocking wait comes only after the SIGKILL; before it, a shell ignoring SIGHUP could
        // hold up the caller for good.
        if (!session->finished())
            session->engine().reapBlocking();
    }
}
