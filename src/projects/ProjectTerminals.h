#pragma once

#include "projects/ProjectTerminalSession.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <map>
#include <memory>
#include <optional>

// The embedded terminal sessions, in memory only, keyed by a folder
// (standardised, links resolved) and an optional chat; plus the chats whose
// terminal pane is shown. Main thread only.
class ProjectTerminals : public QObject {
    Q_OBJECT
public:
    explicit ProjectTerminals(TerminalSignals calls = TerminalSignals::system(), QObject* parent = nullptr);
    ~ProjectTerminals() override;

    // The folder as keys hold it: standardised, then with links resolved.
    static QString normalised(const QString& folder);

    // The stored session, finished or not.
    std::shared_ptr<ProjectTerminalSession> session(const QString& folder, const std::optional<QUuid>& chat) const;

    // The live session of the key, else a new one (a finished one is
    // replaced). A chat is added to the shown chats. Throws WorkspaceError
    // for a folder that cannot be entered, a missing shell, or a start that
    // failed; nothing changes then. shell: $SHELL (even empty), else /bin/zsh.
    std::shared_ptr<ProjectTerminalSession> open(const QString& folder, const std::optional<QUuid>& chat,
                                                 const std::optional<QString>& shell, const QStringList& arguments);

    // Forgets the session and runs its close sequence; a chat leaves the shown chats (also without a session).
    void close(const QString& folder, const std::optional<QUuid>& chat);
    // The same for every session of the chat, in every folder.
    void close(const QUuid& chat);
    // Every session, and the shown chats are emptied.
    void closeAll();
    // As closeAll, for the app's end when no event loop is left: SIGHUP,
    // up to 0.6 s for the shells to end, SIGKILL for the rest, all reaped.
    void closeAllNow();

    const QSet<QUuid>& visibleChats() const { return m_visible; }
    // Hides the chat's pane; its session keeps running.
    void hide(const QUuid& chat);

    static inline const QString folderError = QStringLiteral("无法进入项目目录。请检查该目录的位置和访问权限。");
    static inline const QString shellError = QStringLiteral("找不到登录 shell。请检查 Linux 账户的 shell 设置。");
    static inline const QString startError = QStringLiteral("项目终端启动失败。");

signals:
    void sessionsChanged();
    void visibleChatsChanged();

private:
    struct Scope {
        QString directory;
        std::optional<QUuid> chat;
        bool operator<(const Scope& other) const
        {
            if (directory != other.directory)
                return directory < other.directory;
            if (chat.has_value() != other.chat.has_value())
                return !chat.has_value();
            return chat && *chat < *other.chat;
        }
    };

    void show(const std::optional<QUuid>& chat);

    TerminalSignals m_signals;
    std::map<Scope, std::shared_ptr<ProjectTerminalSession>> m_sessions;
    QSet<QUuid> m_visible;
};
