#pragma once

#include "base/Access.h"
#include "base/RunContext.h"
#include "store/Area.h"
#include "store/History.h"
#include "store/HistoryLoader.h"
#include "store/StoredModelChoice.h"
#include "store/WorkspaceEnvironment.h"
#include "store/WorkspaceFolders.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class ChatImageFiles;
class Clock;
class HistoryDiskWriter;
class WorkspaceSessions;
class ComposerContext;
class Connections;
class ModelSelection;
class ScheduledLibrary;
struct ScheduledJob;

// The app's central store on the main thread: the persisted History, the
// selection, the sidebar area, the composer text, the access mode and the
// window's notice. Each area's logic lives in its own classes; the methods
// here forward to them.
//
// The live run state (conversation sessions, stream frames, approvals) is in
// sessions(); code acting for a run passes its RunContext there.
//
// It owns the connection store and the model choice (connections(), models()).
// It owns the scheduled jobs and skills (library()), whose clock starts with a
// normal launch. Attached by later subsystems (each where it lands): the MCP
// registry, project terminals, background commands, the in-app browser, and
// the side-panel poll of a normal launch (startBackgroundLoops()).
class Workspace : public QObject {
    Q_OBJECT

public:
    explicit Workspace(WorkspaceEnvironment environment, QObject* parent = nullptr);
    ~Workspace() override;

    // Start-up after construction: waits for a pending write of the history
    // file, reads it (a corrupt file is kept aside), marks the runs that were
    // live at the last quit as interrupted, restores selection, access mode and
    // model choice, and saves. Await it before the window is shown.
    QCoro::Task<> load();
    bool isLoaded() const { return m_loaded; }
    // While held, the save that ends load() waits for releaseStartupSave(),
    // flushed(), flushNow() or any other save (the app lets its window paint
    // first, which the save's encoding slows); so does the decode of the
    // operations the start's read left undecoded.
    void holdStartupSave() { m_holdStartupSave = true; }
    void releaseStartupSave();
    // Hands over a held start-up save, then waits until every save handed to
    // the writer so far is on disk.
    QCoro::Task<> flushed();
    // The same, blocking: for the app's end, when no event loop is left.
    void flushNow();

    const History& history() const { return m_history; }
    // One announced change of the history; it is written by persist().
    void modifyHistory(const std::function<void(History&)>& change);
    // The value a save writes: the history with the selection copied in and
    // the live runs' pending trace folded in.
    History historySnapshot() const;

    // Writes the whole history and waits for the disk. False (and the notice
    // "无法保存本地会话：…") when the write failed; memory keeps every change.
    QCoro::Task<bool> persist();
    // Hands a snapshot to the writer with coalescing and does not wait (live
    // trace saves); a failure shows the same notice.
    void saveCoalescing();
    void saveCoalescing(History snapshot);

    // Adds a message at the end of a conversation and saves; an unknown
    // conversation changes nothing. A reply is stamped with the speaking role
    // and the current run of the context's session, and claims that run's
    // delivered files no reply holds yet, unless it was cut off or the run failed.
    void append(Message message, const QUuid& conversation, const RunContext& context);
    // The same for a message no run speaks (the user's own, sent from outside
    // the composer): nothing is stamped or claimed.
    void appendOutsideRun(Message message, const QUuid& conversation);
    // The running run of the shown session when it belongs to the selected conversation.
    const Run* visibleRun() const;

    // The live run state: conversation sessions and their routed accessors.
    WorkspaceSessions& sessions() const { return *m_sessions; }
    // Composer context kept per conversation.
    ComposerContext& composer() const { return *m_composer; }

    Area area() const { return m_area; }
    void setArea(Area area);
    std::optional<QUuid> selected() const { return m_selected; }
    void setSelected(std::optional<QUuid> id);
    std::optional<QUuid> activeProjectID() const { return m_activeProjectID; }
    void setActiveProjectID(std::optional<QUuid> id);
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& text);
    // Replaces removed characters of the draft from position with inserted,
    // in place; false (and no change) when the range lies outside the draft.
    bool editDraft(qsizetype position, qsizetype removed, QStringView inserted);
    // What the last draft change replaced: none when the whole draft was.
    struct DraftEdit {
        qsizetype position = 0;
        qsizetype removed = 0;
        qsizetype added = 0;
    };
    const std::optional<DraftEdit>& lastDraftEdit() const { return m_lastDraftEdit; }
    // Counts the draft's changes.
    quint64 draftRevision() const { return m_draftRevision; }
    // A new review conversation with text as its unsent draft (ConversationActions).
    void openReviewDraft(const QString& text, const std::optional<StoredUrl>& directory);

    Access access() const { return m_access; }
    // Stores the mode in the history and saves (in the background).
    void setAccess(Access access);
    // The same, awaiting the save.
    QCoro::Task<bool> changeAccess(Access access);

    const std::optional<QString>& notice() const { return m_notice; }
    void setNotice(std::optional<QString> notice);
    // Adds a paragraph to the notice shown (the notice itself when none is).
    void addNotice(const QString& paragraph);

    bool showConnections() const { return m_showConnections; }
    void setShowConnections(bool show);
    bool showAccess() const { return m_showAccess; }
    void setShowAccess(bool show);
    bool browserEnabled() const { return m_browserEnabled; }
    void setBrowserEnabled(bool enabled);
    bool toolsEnabled() const { return m_toolsEnabled; }
    void setToolsEnabled(bool enabled);

    // The last model choice read from the user defaults at load.
    const StoredModelChoice& storedModelChoice() const { return m_storedChoice; }

    const WorkspaceFolders& folders() const { return m_folders; }
    const QString& historyFile() const { return m_folders.historyFile; }
    bool isTestStore() const { return m_environment.historyOverride.has_value(); }
    const std::optional<QString>& smokeProjectsDirectory() const { return m_environment.smokeProjectsDirectory; }
    UserDefaults& skinDefaults() const;
    // True after a history file that could not be read was left in place:
    // saving over it is refused for the rest of the run.
    bool refusesSaves() const { return m_refusedFile.has_value(); }

    static inline const QString saveFailurePrefix = QStringLiteral("无法保存本地会话：");

    // The model-provider connections and the composer's model choice.
    Connections& connections() const { return *m_connections; }
    ModelSelection& models() const { return *m_models; }

    // The scheduled jobs and prompt skills (automation.json).
    ScheduledLibrary& library() const { return *m_library; }
    // How the clock starts a due job, installed by the turn lifecycle before
    // load(); the clock runs only with both set. Empty functions uninstall.
    using ScheduledReadiness = std::function<bool()>;
    using ScheduledStart = std::function<void(const ScheduledJob&)>;
    void setScheduledRuns(ScheduledReadiness isReady, ScheduledStart run);
    // Starts the Chrome side-panel poll; run by a normal launch after load.
    void setPanelPoll(std::function<void()> start) { m_panelPoll = std::move(start); }

    // Removes the chat image files a deleted conversation leaves unreferenced;
    // while none is installed the files stay.
    void setImageFiles(std::shared_ptr<const ChatImageFiles> files) { m_imageFiles = std::move(files); }
    const ChatImageFiles* imageFiles() const { return m_imageFiles.get(); }

signals:
    void modelChoiceChanged();
    void historyChanged();
    void areaChanged();
    void selectedChanged();
    void activeProjectIDChanged();
    void draftChanged();
    void accessChanged();
    void noticeChanged();
    void showConnectionsChanged();
    void showAccessChanged();
    void browserEnabledChanged();
    void toolsEnabledChanged();
    void loaded();
    // The runs' operations a start left undecoded are all decoded (or, when
    // some could not be, the file was read again whole); saves go ahead.
    void operationsSettled();

private:
    void applyLoad(HistoryLoad load);
    // The repairs of a history read at start, then its use.
    void applyStartRead(HistoryLoad read, const QDateTime& now);
    // Decodes the operations the start's read left undecoded; when they do
    // not all decode, reads the file again whole and applies that instead.
    QCoro::Task<> settleOperations(std::shared_ptr<DeferredOperations> deferred, QDateTime now);
    void startSettling();
    // Saves wait while the start's operations are undecoded: one that fails
    // to decode must not be written over the file.
    QCoro::Task<> operationsDecoded();
    void restoreSelection();
    bool assignStartPortraits();
    void assignPortraitsBeforeSave();
    // What every full save writes first: the selection, portraits of new members.
    void prepareSave();
    void applyAccess(Access access);
    QCoro::Task<> persistIgnoringResult();
    QString refusalText() const;
    // Names the app's own files that were not read at start, and reports failed saves of the settings.
    void reportStartProblems();
    // Says, on the main thread, that a save kept the file it replaced aside.
    std::function<void(const QString& copy)> keptCopyNotice();
    // The scheduled-job clock and the Chrome side-panel poll of a normal launch.
    void startBackgroundLoops();

    WorkspaceEnvironment m_environment;
    WorkspaceFolders m_folders;
    Clock& m_clock;
    HistoryDiskWriter& m_writer;

    Area m_area = Area::chat;
    History m_history;
    std::optional<QUuid> m_selected;
    std::optional<QUuid> m_activeProjectID;
    QString m_draft;
    std::optional<DraftEdit> m_lastDraftEdit;
    quint64 m_draftRevision = 0;
    Access m_access = Access::ask;
    bool m_showConnections = false;
    bool m_showAccess = false;
    std::optional<QString> m_notice;
    bool m_browserEnabled = true;
    bool m_toolsEnabled = true;
    StoredModelChoice m_storedChoice;

    std::optional<QString> m_refusedFile;  // why saves are refused
    bool m_loaded = false;
    bool m_holdStartupSave = false;
    bool m_startupSaveHeld = false;
    bool m_operationsPending = false;    // see settleOperations
    bool m_saveAfterOperations = false;  // a save came while they were
    QFuture<bool> m_operationsFinish;
    std::shared_ptr<DeferredOperations> m_unsettled;  // not handed to settleOperations yet
    QDateTime m_loadedAt;
    std::unique_ptr<WorkspaceSessions> m_sessions;
    std::unique_ptr<ComposerContext> m_composer;
    std::unique_ptr<Connections> m_connections;
    std::unique_ptr<ModelSelection> m_models;
    std::unique_ptr<ScheduledLibrary> m_library;
    ScheduledReadiness m_scheduledReady;
    ScheduledStart m_scheduledRun;
    std::function<void()> m_panelPoll;
    std::shared_ptr<const ChatImageFiles> m_imageFiles;
};
