/*
 * Keeps the store's state in memory and decides when it may reach the history file. load() waits
 * for earlier writes, reads the file on a pool thread, repairs and applies it, and then saves or
 * holds that save, while settleOperations() decodes what the read left undecoded. modifyHistory()
 * applies a change and announces it but writes nothing; persist() writes and waits for the disk,
 * saveCoalescing() writes without waiting. Both wait on m_operationsPending and refuse once
 * m_refusedFile is set. Coroutines here hold a QPointer to the workspace and test it after a wait
 * before they touch members, because the workspace can be destroyed while they are suspended.
 */
#include "store/Workspace.h"

#include "platform/SecretServiceKeychain.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/MainThread.h"
#include "files/BoundFolders.h"
#include "platform/FreedMemory.h"
#include "platform/UserDefaults.h"
#include "schedule/ScheduledLibrary.h"
#include "store/HistoryDiskWriter.h"
#include "store/HistoryPreload.h"
#include "store/ComposerContext.h"
#include "store/ConversationActions.h"
#include "store/InterruptedRuns.h"
#include "store/LostOperationsCopy.h"
#include "store/RunStatus.h"
#include "store/ShownConversations.h"
#include "store/WorkspaceSessions.h"
#include "store/WorkspaceStartup.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Each working folder a conversation or a project is bound to keeps the identity it had when bound.
void recordBoundFolders(const History& history)
{
    // modifyHistory() comes through here on each change, so the set reduces a known folder to one
    // lookup. It is static, hence shared by all workspaces of the process, and has no lock: call
    // this on the main thread only.
    static QSet<QString> recorded;  // the history's own texts, looked at once
    const auto note = [](const std::optional<StoredUrl>& url) {
        if (!url || recorded.contains(url->text()))
            return;
        // Inserted before the local-file test, so a URL that is not local is also looked at just
        // once.
        recorded.insert(url->text());
        if (url->isLocalFile())
            boundfolders::record(url->localPath());
    };
    note(history.directory);
    for (const Conversation& conversation : history.conversations)
        note(conversation.projectFolder);
    if (history.projects) {
        for (const LocalProject& project : *history.projects) {
            for (const StoredUrl& folder : project.workingFolders())
                note(folder);
        }
    }
}

}  // namespace

// The parameter is moved into m_environment, which is declared first and so initialized first; the
// initializers after it must read m_environment, not the emptied parameter.
Workspace::Workspace(WorkspaceEnvironment environment, QObject* parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_folders(WorkspaceFolders::resolve(m_environment.appFolder, m_environment.documentsFolder,
                                          m_environment.historyOverride, m_environment.smokeProjectsDirectory)),
      m_clock(m_environment.clock ? *m_environment.clock : Clock::current()),
      m_writer(m_environment.writer ? *m_environment.writer : HistoryDiskWriter::shared()),
      m_history(History::fallback())
{
    // The defaults are filled in before the skin defaults fall back to them, and both before
    // Connections dereferences the pointer below.
    if (!m_environment.defaults)
        m_environment.defaults = &UserDefaults::standard();
    if (!m_environment.skinDefaults)
        m_environment.skinDefaults = m_environment.defaults;
    // Both objects receive this workspace while m_connections, m_models and m_library are still
    // null.
    m_sessions = std::make_unique<WorkspaceSessions>(*this, m_clock);
    m_composer = std::make_unique<ComposerContext>(*this);
    if (!m_environment.keychain)
        m_environment.keychain = &SecretServiceKeychain::shared();
    // Created before the model selection that is built on it. The members are declared in the same
    // order, so the selection is also destroyed first.
    m_connections = std::make_unique<Connections>(*m_environment.defaults, *m_environment.keychain);
    m_models = std::make_unique<ModelSelection>(*m_connections, *m_environment.defaults);
    m_models->setWritesDefaults(!m_environment.smokeProjectsDirectory.has_value());
    connect(m_models.get(), &ModelSelection::changed, this, &Workspace::modelChoiceChanged);
    // What opening a conversation decoded goes once it is no longer among the last shown nor running.
    auto* shown = new ShownConversations(this, [this](const ShownConversations& last) {
        const SessionRouter& router = m_sessions->router();
        // With three conversations kept, showing A, B, C and then D leaves D, C and B in the list;
        // about a second after D was selected the operations decoded for A are let go, unless the
        // router finds a session for A.
        const qsizetype released = last.release(m_history, [&](const QUuid& conversation) {
            return conversation == m_selected || router.find(conversation) != nullptr;
        });
        if (released > 0)
            freedmemory::giveBack();
    });
    // The signal restarts a single-shot timer, so switching quickly through several conversations
    // ends in one release, after the last switch.
    connect(this, &Workspace::selectedChanged, shown, [this, shown] { shown->shown(m_selected); });
    m_library = std::make_unique<ScheduledLibrary>(
        m_folders.automationFile.value_or(m_folders.appFolder + QStringLiteral("/automation.json")));
}

// Defined here, where the types the header only declares are complete, because destroying a
// unique_ptr needs the full type.
Workspace::~Workspace() = default;

UserDefaults& Workspace::skinDefaults() const
{
    return *m_environment.skinDefaults;
}

QCoro::Task<> Workspace::load()
{
    QPointer<Workspace> self(this);
    const QString path = m_folders.historyFile;
    // Without this wait the read could see the file as it was before a write still queued for it.
    co_await m_writer.flushed(path);
    if (!self)
        co_return;

    // Taken once, so that the read, the marks on interrupted runs and a possible second read in
    // settleOperations() all use the same time.
    const QDateTime now = m_clock.now();
    // Handed over by pointer: a future's result is copied out, and a copy of
    // the history that the future still holds would make the repairs below
    // copy every list they touch.
    const std::shared_ptr<HistoryLoad> handedOver = co_await QtConcurrent::run([path, now] {
        // A history already preloaded for this path is taken over; otherwise the file is read
        // here, still off the main thread. The lambda captures copies of path and now, so it never
        // touches the workspace.
        if (std::shared_ptr<HistoryLoad> early = historypreload::take(path))
            return early;
        auto load = std::make_shared<HistoryLoad>(historyloader::read(path, now));
        // The file's bytes and the decoder's buffers are gone by now.
        freedmemory::giveBack();
        return load;
    });
    if (!self)
        co_return;
    HistoryLoad read = std::move(*handedOver);
    // The outcome and the deferred operations are taken out before read is moved into
    // applyStartRead().
    const bool readFromFile = read.outcome == HistoryLoad::Outcome::loaded;
    std::shared_ptr<DeferredOperations> deferred = std::move(read.deferred);
    // Set before the history is applied, because the signals emitted from there on may lead a
    // listener to save, and such a save has to wait for the operations.
    m_operationsPending = deferred != nullptr;
    applyStartRead(std::move(read), now);
    applyAccess(m_history.preferredAccess.value_or(Access::ask));

    // Read before restore(), so that it holds what the defaults contained at start even if
    // restoring changes them.
    m_storedChoice = StoredModelChoice::read(*m_environment.defaults);
    m_models->restore();
    if (const auto& notice = m_connections->loadNotice())
        addNotice(*notice);
    reportStartProblems();
    if (m_environment.restoreModelChoice)
        m_environment.restoreModelChoice(*this, m_storedChoice);

    if (!isTestStore())
        startBackgroundLoops();
    // The start-up save (repairs, the access mode) goes to the writer; the
    // window need not wait for the disk. When held, only over a file read
    // whole: a crash before the save repeats these repairs from that file.
    // A fallback history (a file moved aside) is saved at once.
    prepareSave();
    // If releaseStartupSave() was called while the file was being read, the hold is already off
    // and the save goes ahead here. With operations still undecoded, saveCoalescing() only notes
    // the request for settleOperations().
    if (m_holdStartupSave && readFromFile)
        m_startupSaveHeld = true;
    else
        saveCoalescing();
    m_loaded = true;
    emit loaded();
    // The rest of the operations are decoded once the window has painted
    // (see holdStartupSave), not beside its first paint.
    m_unsettled = std::move(deferred);
    m_loadedAt = now;
    // While the save is held, the decode waits as well, until releaseStartupSave() or persist()
    // starts it.
    if (!m_startupSaveHeld)
        startSettling();
}

void Workspace::startSettling()
{
    // The exchange empties m_unsettled, so however often this is called the decode is launched
    // once.
    if (m_unsettled)
        async::launch(settleOperations(std::exchange(m_unsettled, nullptr), m_loadedAt));
}

void Workspace::applyStartRead(HistoryLoad read, const QDateTime& now)
{
    // Every start ends in a save, so the repairs need not say what they changed.
    if (read.outcome == HistoryLoad::Outcome::loaded) {
        // The repairs edit the loaded value before it becomes m_history, so they need no signal
        // and listeners first see the repaired state. A fallback history skips them.
        History& history = read.history;
        interruptedruns::mark(history, Timestamp::fromDateTime(now),
                              LiveRunsBeat::read(LiveRunsBeat::besideHistory(m_folders.historyFile)));
        if (m_environment.repairs.migrateLegacyProjects)
            m_environment.repairs.migrateLegacyProjects(history);
        history.restoreOutputOwners();
        if (m_environment.repairs.recoverLastRollCall)
            m_environment.repairs.recoverLastRollCall(history);
    }
    applyLoad(std::move(read));
    // Needs the history applied above: the selection is looked up in m_history, and the portraits
    // are assigned to it afterwards.
    restoreSelection();
    assignStartPortraits();
}

QCoro::Task<> Workspace::settleOperations(std::shared_ptr<DeferredOperations> deferred, QDateTime now)
{
    QPointer<Workspace> self(this);
    // Half the cores, but at least one thread and at most four: 1 core gives 0, raised to 1; 6
    // cores give 3; 16 give 8, lowered to 4.
    const int threads = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    // Kept as a member so that flushNow() can block on the same decode.
    m_operationsFinish = QtConcurrent::run([deferred = std::move(deferred), threads] { return deferred->finish(threads); });
    const bool whole = co_await m_operationsFinish;
    if (!self)
        co_return;
    if (!whole) {
        // What the file holds, read again whole as at start: kept aside when
        // it cannot be decoded, before anything is written over it.
        const QString path = m_folders.historyFile;
        const std::shared_ptr<HistoryLoad> again = co_await QtConcurrent::run([path, now] {
            auto load = std::make_shared<HistoryLoad>(historyloader::read(path, now));
            freedmemory::giveBack();
            return load;
        });
        if (!self)
            co_return;
        // The second read replaces m_history whole, which is why selection and access mode are
        // applied again too.
        applyStartRead(std::move(*again), now);
        applyAccess(m_history.preferredAccess.value_or(Access::ask));
        // A held start-up save will write the new state when it is released; otherwise a save is
        // requested here.
        if (!m_startupSaveHeld)
            m_saveAfterOperations = true;
    }
    // Cleared before the signal and the save below: operationsDecoded() loops on this flag, and
    // saveCoalescing() would only postpone itself again.
    m_operationsPending = false;
    m_operationsFinish = {};
    emit operationsSettled();
    // Any number of saves requested during the decode become one write of the current state.
    if (std::exchange(m_saveAfterOperations, false)) {
        prepareSave();
        saveCoalescing();
    }
}

QCoro::Task<> Workspace::operationsDecoded()
{
    QPointer<Workspace> self(this);
    // The flag is tested before each wait, so a call made after settling returns at once and does
    // not wait for a signal that has already been sent.
    while (self && m_operationsPending)
        co_await qCoro(this, &Workspace::operationsSettled);
}

void Workspace::releaseStartupSave()
{
    // Cleared first, so that a load() still under way will not hold its save after this call.
    m_holdStartupSave = false;
    startSettling();
    if (!m_startupSaveHeld)
        return;
    prepareSave();
    saveCoalescing();
}

void Workspace::setScheduledRuns(ScheduledReadiness isReady, ScheduledStart run)
{
    m_scheduledReady = std::move(isReady);
    m_scheduledRun = std::move(run);
}

void Workspace::startBackgroundLoops()
{
    if (m_environment.smokeProjectsDirectory)
        return;
    if (m_panelPoll)
        m_panelPoll();
    if (!m_scheduledReady || !m_scheduledRun)
        return;
    QPointer<Workspace> self(this);
    // Both lambdas read the members when they are called, so empty functions given to
    // setScheduledRuns() later take effect without restarting the library's clock.
    m_library->start([self] { return self && self->m_scheduledReady && self->m_scheduledReady(); },
                     [self](const ScheduledJob& job) {
                         if (self && self->m_scheduledRun)
                             self->m_scheduledRun(job);
                     });
}

QCoro::Task<> Workspace::flushed()
{
    QPointer<Workspace> self(this);
    releaseStartupSave();
    if (m_operationsPending) {
        co_await operationsDecoded();
        if (!self)
            co_return;
    }
    co_await m_writer.flushed(m_folders.historyFile);
}

void Workspace::flushNow()
{
    releaseStartupSave();
    // At the end no event loop is left to settle the start's operations: a
    // save goes only once all of them decoded; otherwise the file stays as
    // it is, for the next start to read again.
    if (m_operationsPending) {
        // Waits for the pool's decode itself, since operationsSettled() is emitted by a coroutine
        // that needs the event loop to resume.
        m_operationsFinish.waitForFinished();
        if (!m_operationsFinish.result())
            return;
        // Must be false before saveCoalescing() below, which would otherwise only set the request
        // flag again.
        m_operationsPending = false;
        if (std::exchange(m_saveAfterOperations, false)) {
            prepareSave();
            saveCoalescing();
        }
    }
    m_writer.flush(m_folders.historyFile);
}

void Workspace::applyLoad(HistoryLoad load)
{
    // Set before historyChanged() is emitted, so that a save started by a listener is already
    // refused.
    if (load.refusesSaves())
        m_refusedFile = load.problem;
    const QString notice = load.notice();
    if (!notice.isEmpty())
        addNotice(notice);
    m_history = std::move(load.history);
    recordBoundFolders(m_history);
    emit historyChanged();
}

void Workspace::restoreSelection()
{
    setSelected(workspacestartup::restoredSelection(m_history));
    const Conversation* shown = m_selected ? m_history.conversation(*m_selected) : nullptr;
    setActiveProjectID(shown ? shown->projectID : std::nullopt);
    // shown points into the history being changed; this stays valid because setting directory
    // leaves the conversation list alone.
    modifyHistory([&](History& history) { history.directory = shown ? shown->projectFolder : std::nullopt; });
}

bool Workspace::assignStartPortraits()
{
    const HistoryRepairs& repairs = m_environment.repairs;
    bool assigned = false;
    if (repairs.assignPortraits) {
        const QList<GPTProfile> roles = repairs.roles ? repairs.roles(m_history) : QList<GPTProfile>{};
        const QList<GPTProfile> profiles = workspacestartup::portraitProfiles(m_history, roles);
        assigned = repairs.assignPortraits(m_history, profiles);
        if (assigned)
            emit historyChanged();
    }
    return assigned;
}

void Workspace::assignPortraitsBeforeSave()
{
    const HistoryRepairs& repairs = m_environment.repairs;
    if (!repairs.roles || !repairs.assignPortraits)
        return;
    const QList<GPTProfile> roles = repairs.roles(m_history);
    if (roles.isEmpty())
        return;
    bool needed = !m_history.rolePortraits || m_history.rolePortraits->isEmpty();
    // Runs only when portraits exist, since needed is already true otherwise, so the optional can
    // be dereferenced. With roles a, b and c and portraits for a and b, it stops at c with needed
    // set.
    for (qsizetype i = 0; !needed && i < roles.size(); ++i)
        needed = !m_history.rolePortraits->contains(roles.at(i).id);
    if (!needed && repairs.portraitsNeedAssigning)
        needed = repairs.portraitsNeedAssigning(m_history, roles);
    if (needed && repairs.assignPortraits(m_history, roles))
        emit historyChanged();
}

void Workspace::modifyHistory(const std::function<void(History&)>& change)
{
    // Several edits made inside one change give a single signal.
    change(m_history);
    recordBoundFolders(m_history);
    emit historyChanged();
}

History Workspace::historySnapshot() const
{
    // The Qt lists are shared until one side writes, so this copy is cheap; the selection and the
    // pending trace go into the copy, not into m_history.
    History snapshot = m_history;
    snapshot.selected = m_selected;
    return m_sessions->shown().historySnapshot(std::move(snapshot));
}

QString Workspace::refusalText() const
{
    return saveFailurePrefix + QStringLiteral("原文件无法读取（") + m_refusedFile.value_or(QString()) +
           QStringLiteral("），为保护它暂不写入。");
}

void Workspace::prepareSave()
{
    m_history.selected = m_selected;
    assignPortraitsBeforeSave();
}

QCoro::Task<bool> Workspace::persist()
{
    QPointer<Workspace> self(this);
    if (m_operationsPending) {
        // A decode held for the first paint is started now; otherwise the wait below would last
        // until something else started it.
        startSettling();
        co_await operationsDecoded();
        if (!self)
            co_return false;
    }
    // Done after the wait, so that the write holds the state of this moment and not that of the
    // call.
    prepareSave();
    if (m_refusedFile) {
        // Beside what the start named, not over it.
        addNotice(refusalText());
        co_return false;
    }
    m_startupSaveHeld = false;
    const auto write = m_writer.submit(historySnapshot(), m_folders.historyFile, false, {}, keptCopyNotice());
    co_await write->finished();
    if (!self)
        co_return false;
    if (const auto error = write->error()) {
        addNotice(saveFailurePrefix + *error);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> Workspace::persistIgnoringResult()
{
    // Dropping the result loses nothing the user should see: persist() has already put a refusal
    // or write error into the notice.
    co_await persist();
}

void Workspace::saveCoalescing()
{
    saveCoalescing(historySnapshot());
}

void Workspace::saveCoalescing(History snapshot)
{
    // Every save writes the whole history, repairs included.
    m_startupSaveHeld = false;
    // The snapshot passed in is dropped here; settleOperations() or flushNow() takes a fresh one
    // when the operations are decoded.
    if (m_operationsPending) {
        m_saveAfterOperations = true;
        return;
    }
    if (m_refusedFile) {
        // Beside what the start named, not over it.
        addNotice(refusalText());
        return;
    }
    QPointer<Workspace> self(this);
    m_writer.submit(
        std::move(snapshot), m_folders.historyFile, true,
        [self](const QString& description) {
            // Runs on the writer's thread; the notice is set on the main thread.
            postToMainThread([self, description] {
                // The pointer is only copied on the writer's thread; it is tested and used on the
                // main thread, where the workspace lives.
                if (self)
                    self->addNotice(saveFailurePrefix + description);
            });
        },
        keptCopyNotice());
}

std::function<void(const QString& copy)> Workspace::keptCopyNotice()
{
    return [self = QPointer<Workspace>(this)](const QString& copy) {
        postToMainThread([self, copy] {
            if (self)
                self->setNotice(lostoperationscopy::notice(copy));
        });
    };
}

void Workspace::setArea(Area area)
{
    if (m_area == area)
        return;
    m_area = area;
    emit areaChanged();
}

void Workspace::setSelected(std::optional<QUuid> id)
{
    // Unlike the other setters this has no equality test: selecting the same conversation again
    // still signals and still reaches the sessions. m_selected changes first, so listeners read
    // the new id.
    const std::optional<QUuid> before = std::exchange(m_selected, id);
    emit selectedChanged();
    m_sessions->selectionChanged(before, id);
}

void Workspace::setActiveProjectID(std::optional<QUuid> id)
{
    if (m_activeProjectID == id)
        return;
    m_activeProjectID = id;
    emit activeProjectIDChanged();
}

void Workspace::setDraft(const QString& text)
{
    if (m_draft == text)
        return;
    m_draft = text;
    // Cleared before the signal, so that listeners can tell a whole replacement from an edit in
    // place.
    m_lastDraftEdit.reset();
    ++m_draftRevision;
    emit draftChanged();
}

bool Workspace::editDraft(qsizetype position, qsizetype removed, QStringView inserted)
{
    // The length is compared by subtraction because position + removed could overflow. In a draft
    // of 5 characters, position 3 allows removing 2 but not 3, and position 5 with nothing removed
    // appends.
    if (position < 0 || removed < 0 || position > m_draft.size() || removed > m_draft.size() - position)
        return false;
    if (removed == 0 && inserted.isEmpty())
        return true;
    m_draft.replace(position, removed, inserted.data(), inserted.size());
    // Replacing "ell" in "hello" with "ipp" is recorded as position 1, removed 3, added 3.
    m_lastDraftEdit = DraftEdit{position, removed, inserted.size()};
    ++m_draftRevision;
    emit draftChanged();
    return true;
}

void Workspace::openReviewDraft(const QString& text, const std::optional<StoredUrl>& directory)
{
    ConversationActions::of(*this).openReviewDraft(text, directory);
}

void Workspace::applyAccess(Access access)
{
    // Updates memory only, and in this order: the mode, its signal, the history, then the
    // sessions. Saving is left to the caller.
    m_access = access;
    emit accessChanged();
    modifyHistory([access](History& history) { history.preferredAccess = access; });
    m_sessions->accessChanged(access);
}

void Workspace::setAccess(Access access)
{
    applyAccess(access);
    async::launch(persistIgnoringResult());
}

QCoro::Task<bool> Workspace::changeAccess(Access access)
{
    applyAccess(access);
    co_return co_await persist();
}

void Workspace::setNotice(std::optional<QString> notice)
{
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    emit noticeChanged();
}

void Workspace::addNotice(const QString& paragraph)
{
    // Keeps a repeated failure from stacking up: a save refused ten times adds its paragraph once
    // while that notice is shown.
    if (m_notice && m_notice->contains(paragraph))
        return;
    setNotice(m_notice ? *m_notice + QStringLiteral("\n\n") + paragraph : paragraph);
}

void Workspace::reportStartProblems()
{
    // The app's own files that were not read, or are not written, are named.
    UserDefaults& defaults = *m_environment.defaults;
    if (const std::optional<QString> problem = defaults.problem())
        addNotice(*problem);
    const QPointer<Workspace> self(this);
    // The defaults keep this callback and may outlive the workspace, hence the guarded pointer.
    defaults.setProblemReport([self](const QString& problem) {
        if (self)
            self->addNotice(problem);
    });
    if (const std::optional<QString>& problem = m_library->problem())
        addNotice(*problem);
    if (const std::optional<QString> problem = boundfolders::problem())
        addNotice(*problem);
}

void Workspace::setShowConnections(bool show)
{
    if (m_showConnections == show)
        return;
    m_showConnections = show;
    emit showConnectionsChanged();
}

void Workspace::setShowAccess(bool show)
{
    if (m_showAccess == show)
        return;
    m_showAccess = show;
    emit showAccessChanged();
}

void Workspace::setBrowserEnabled(bool enabled)
{
    if (m_browserEnabled == enabled)
        return;
    m_browserEnabled = enabled;
    emit browserEnabledChanged();
}

void Workspace::setToolsEnabled(bool enabled)
{
    if (m_toolsEnabled == enabled)
        return;
    m_toolsEnabled = enabled;
    emit toolsEnabledChanged();
}

// Adding a turn's messages to a conversation, and the run the window shows.
void Workspace::append(Message message, const QUuid& conversation, const RunContext& context)
{
    if (!m_history.conversation(conversation))
        return;
    const ConversationSession& session = m_sessions->of(context).session();
    if (!message.fromUser) {
        if (session.takingTask) {
            message.extras().speaker = session.takingTask->value(QStringLiteral("name")).toString();
            message.extras().speakerID = session.speakerID();
        }
        if (const std::optional<QUuid> runID = session.currentRun) {
            message.runID = *runID;
            const Run* run = m_history.run(*runID);
            // A run no longer in the history does not stop the claim; only a run known to have
            // failed or an interrupted message does.
            const bool claimsFiles = !message.interrupted.value_or(false) && (!run || run->status != runstatus::failed);
            if (claimsFiles) {
                // Edited directly, without a signal of its own; the modifyHistory() below
                // announces the claim together with the message.
                for (OutputFile& file : m_history.files) {
                    // Files already held by a reply are skipped, so a run's second reply claims
                    // only what was delivered since its first.
                    if (file.conversation == conversation && file.runID == *runID && !file.messageID)
                        file.messageID = message.id;
                }
            }
        }
    }
    modifyHistory([&](History& history) { history.conversation(conversation)->messages.append(message); });
    async::launch(persistIgnoringResult());
}

void Workspace::appendOutsideRun(Message message, const QUuid& conversation)
{
    if (!m_history.conversation(conversation))
        return;
    modifyHistory([&](History& history) { history.conversation(conversation)->messages.append(message); });
    async::launch(persistIgnoringResult());
}

const Run* Workspace::visibleRun() const
{
    const Run* run = m_sessions->shown().running();
    // The shown session's run can belong to another conversation than the selected one, or nothing
    // may be selected; the window then shows no run.
    if (!run || !m_selected || run->conversation != *m_selected)
        return nullptr;
    return run;
}
