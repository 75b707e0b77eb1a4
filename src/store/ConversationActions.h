#pragma once

#include "base/RunContext.h"
#include "projects/LocalProject.h"
#include "trace/ChatImageReference.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class Workspace;

// The per-conversation commands of the sidebar and the header over one
// Workspace: selection with parked composer text, new chats, pin, archive,
// rename, branch and deletion. Each change is saved through persist() in the
// background; a failed save shows the workspace notice.
class ConversationActions : public QObject {
    Q_OBJECT

public:
    // The one instance of a workspace, created on first use as its child.
    static ConversationActions& of(Workspace& workspace);

    // What deletion and the terminal toggle need of the turn stack and the
    // window; each may be empty (that step is then skipped).
    struct Hooks {
        // Ends a conversation's live run as the stop button would, in the run's own context.
        std::function<void(const RunContext&)> stopRun;
        // Stops the automatic start of a conversation's queued turns.
        std::function<void(const QUuid&)> pauseQueue;
        // Starts ending a conversation's background commands; not awaited.
        std::function<void(const QUuid&)> stopBackgroundCommands;
        // Asks for a folder for the shown chat; returns once the question is answered.
        std::function<QCoro::Task<>()> pickFolder;
    };
    Hooks& hooks() { return m_hooks; }

    // Shows the conversation: parks the composer text of the one shown
    // before, loads the parked text of this one, takes over its project and
    // folder, switches to the chat area and saves. An unknown id is still selected.
    void select(const QUuid& id);
    // A new empty "新对话" at the front, selected.
    void newChat();
    // The same inside a stored project; nothing for a project that is not stored.
    void newChat(const LocalProject& project);
    // A new "代码审查" at the front with the folder (none for a remote review),
    // inside the active project when the folder is one of its working folders;
    // selected first, then the text becomes the composer draft.
    void openReviewDraft(const QString& text, const std::optional<StoredUrl>& directory);
    // Makes a stored project active with its first folder (else its managed
    // folder) as working folder; neither the area nor the file changes.
    void openProject(const LocalProject& project);

    void setArchived(const QUuid& id, bool archived);
    void togglePin(const QUuid& id);
    // The store side of a rename: the trimmed text, at most 200 characters;
    // an empty text or an unknown id changes nothing.
    void rename(const QUuid& id, const QString& title);
    // A branch copy titled "… · 分支" at the front, selected. Runs whose
    // trace shows pictures are copied; a copy of a run that had not ended is
    // closed as "已中断", since no task carries it on.
    void fork(const QUuid& id);
    // Ends the terminals, background commands, cross reviews and live run of
    // the conversation, removes it with its runs and queued turns and its
    // composer state, moves the selection to a neighbour when it was shown,
    // saves, then removes the chat images nothing else refers to (none when
    // the save failed).
    void deleteConversation(const QUuid& id);

    // Shows or hides the embedded terminal of the shown chat (chat area
    // only). Hides a shown pane unless reopen; else asks for a folder when the
    // chat has none and opens a login shell there. A failure is the notice.
    QCoro::Task<> toggleChatTerminal(bool reopen);

    // The composer text parked for a conversation that is not shown.
    std::optional<QString> parkedDraft(const QUuid& id) const;
    void dropParkedDraft(const QUuid& id) { m_drafts.remove(id); }

    static std::optional<LocalProject> findProject(const Workspace& workspace, const QUuid& id);

signals:
    // A conversation was removed (before its save): services that work for
    // its runs end that work.
    void conversationDeleted(const QUuid& id);

private:
    explicit ConversationActions(Workspace& workspace);
    void selectNeighbor(qsizetype index);
    void save();
    void saveThenRemoveImages(QList<ChatImageReference> candidates);

    Workspace& m_workspace;
    Hooks m_hooks;
    QHash<QUuid, QString> m_drafts;
};
