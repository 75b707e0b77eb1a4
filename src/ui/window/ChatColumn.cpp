/*
 * Shows the selected conversation above the composer and wires both to the workspace, its
 * sessions, the test runs and the window. Larger changes go through rebuild, which swaps between
 * transcript and welcome view, then applies the width and row context and updates the floating
 * monitor; streamed frames take the shorter path through refreshLive. The rows reach back through
 * closures and a pointer to the shared actions, so these are set up before the first rebuild at
 * the end of the constructor.
 */
#include "ui/window/ChatColumn.h"

#include "projects/LocalProject.h"
#include "provider/ModelSelection.h"
#include "roles/WorkspaceRoles.h"
#include "store/ComposerContext.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "studio/StudioTestRuns.h"
#include "studio/WorkspaceDrafts.h"
#include "ui/chat/ChatReviewActions.h"
#include "ui/chat/ChatLayout.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/chat/ChatTurnActions.h"
#include "ui/chat/TaskListPage.h"
#include "ui/schedule/ScheduledDesk.h"
#include "ui/chat/WelcomeView.h"
#include "ui/composer/ComposerCard.h"
#include "ui/monitor/FloatingMonitorHost.h"
#include "ui/monitor/VisualActivation.h"
#include "ui/monitor/VisualActivityPreview.h"
#include "attachments/ChatImageStore.h"
#include "ui/composer/ComposerState.h"
#include "ui/reply/ReplySpeech.h"
#include "ui/window/ChatLinkOpener.h"
#include "ui/window/DesktopComposerHost.h"
#include "ui/window/DesktopView.h"
#include "platform/FileManager.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The closure holding the workspace may go before the adoption ends: the frame keeps its own copies.
QCoro::Task<> adoptDraftInto(Workspace& workspace, QString slot, QUuid run)
{
    co_await workspacedrafts::adoptDraft(workspace, std::move(slot), std::move(run));
}

// What identifies a model choice: its connection and its model id.
std::optional<std::pair<QUuid, QString>> choiceKey(const std::optional<ModelChoice>& choice)
{
    if (!choice)
        return std::nullopt;
    return std::pair<QUuid, QString>{choice->connection.id, choice->model};
}

// The basic operations with the window's export and folder chooser.
ChatActions windowActions(DesktopView& view)
{
    ChatActions actions = ChatActions::basic(view.workspace());
    // The guarded pointer makes an export or folder request that arrives after the window is gone
    // do nothing.
    QPointer<DesktopView> window(&view);
    actions.exportConversation = [window](const QUuid& conversation) {
        if (window)
            window->exportConversation(conversation);
    };
    actions.pickFolder = [window] {
        if (window)
            window->pickFolder();
    };
    return actions;
}

}  // namespace

ChatColumn::ChatColumn(DesktopView& view, QWidget* parent)
    : QWidget(parent), m_view(view), m_actions(windowActions(view)),
      m_state(std::make_unique<ComposerState>()), m_composerHost(std::make_unique<DesktopComposerHost>(view)),
      m_speech(new ReplySpeech({}, this))
{
    setObjectName(QStringLiteral("ChatColumn"));
    TaskListPage::registerModule(view.modules());
    ScheduledDesk::registerModule(view.modules());
    // Without a turn service the actions keep their basic set, so an optional one has to be tested
    // before it is called, as applyWidth does with resumableTaskReplyID.
    if (view.services().turns.turns)
        chatturns::fill(m_actions, view.services().turns);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_composerHolder = new QWidget(this);
    auto* holder = new QHBoxLayout(m_composerHolder);
    // Starting margins only: applyWidth replaces the sides and keeps 7 above and 15 below.
    holder->setContentsMargins(12, 7, 12, 15);
    m_composer = new ComposerCard(*m_composerHost, *m_state, m_actions, m_speech, m_composerHolder);
    holder->addWidget(m_composer, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_composerHolder);

    Workspace& workspace = view.workspace();
    // A reading that cannot be spoken (no speech service) says why.
    connect(m_speech, &ReplySpeech::failed, this, [&workspace](const QString& reason) { workspace.setNotice(reason); });
    WorkspaceSessions& sessions = workspace.sessions();
    Workspace* shared = &workspace;
    // The path is worked out on each call from the current image folder. An image whose file is
    // gone gives no path rather than one that cannot be loaded.
    m_visual.imageURL = [shared](const ChatImageReference& reference) -> std::optional<QString> {
        const QString path = ChatImageStore(shared->composer().imageFolder()).path(reference);
        return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
    };
    m_visual.activate = [this](const OperationVisualSnapshot& snapshot) {
        visualactivation::activate(snapshot, [this] { m_view.setBrowserDocked(true); });
    };
    m_visual.preview = [this](const OperationVisualSnapshot& snapshot) {
        VisualActivityPreview::present(m_visual, snapshot, window());
    };
    // Built after the visual actions are filled in, since it is handed them here. The dismissal
    // looks up the session when it is called, so it does not act on the one shown at construction.
    m_monitor = new FloatingMonitorHost(this, m_visual, [shared] { shared->sessions().shownForUser().dismissVisualMonitor(); });
    // Frames and operation changes refresh only the live parts. The connections below for history,
    // selection, model and test results rebuild, because those can change which view, rows or
    // checks are shown.
    connect(&sessions, &WorkspaceSessions::streamFrameChanged, this, [this] { refreshLive(); });
    connect(&sessions, &WorkspaceSessions::currentOperationChanged, this, [this] { refreshLive(); });
    // The work is put off to a later event loop turn, since answering at once a signal sent ahead
    // of a change would read the old state.
    connect(&sessions, &WorkspaceSessions::aboutToChange, this, [this] { scheduleLive(); });
    connect(&workspace, &Workspace::historyChanged, this, [this] { rebuild(); });
    StudioTestRuns& tests = StudioTestRuns::of(workspace);
    connect(&tests, &StudioTestRuns::resultsChanged, this, [this] { rebuild(); });
    connect(&tests, &StudioTestRuns::lastRollbackChanged, this, [this] { rebuild(); });
    connect(&workspace, &Workspace::selectedChanged, this, [this] { rebuild(); });
    connect(&workspace.models(), &ModelSelection::changed, this, [this] { rebuild(); });
    // Focus moving into the composer closes its pop-ups; another model closes the reasoning panel.
    connect(m_state.get(), &ComposerState::changed, this, [this] {
        // The signal does not say what changed, so the previous focus is kept and only the step
        // from unfocused to focused closes the menus. Later changes while the focus stays leave an
        // open menu alone.
        const bool focused = m_state->composerFocused();
        const bool gained = focused && !m_composerWasFocused;
        m_composerWasFocused = focused;
        if (gained)
            m_view.closeComposerMenus();
    });
    // Seeded with the current choice, so the first signal is compared with what is already shown.
    m_shownChoice = choiceKey(workspace.models().choice());
    connect(&workspace.models(), &ModelSelection::changed, this, [this] {
        const auto key = choiceKey(m_view.workspace().models().choice());
        // The same connection and model id leave the reasoning panel as it is, whatever else the
        // signal was sent for. Going to or from no choice counts as another model.
        if (key == m_shownChoice)
            return;
        m_shownChoice = key;
        m_state->setChoosingEffort(false);
    });
    // Comes last because it uses the layout, the composer and the monitor without testing for
    // them.
    rebuild();
}

// Defined here, where the types held by the unique pointers are complete; the header only declares
// them.
ChatColumn::~ChatColumn() = default;

ChatTranscript* ChatColumn::transcript() const
{
    return m_transcript;
}

WelcomeView* ChatColumn::welcome() const
{
    return m_welcome;
}

QString ChatColumn::shownText() const
{
    const std::optional<QUuid> selected = m_view.workspace().selected();
    const Conversation* conversation = selected ? m_view.workspace().history().conversation(*selected) : nullptr;
    // No transcript means the welcome view is up, so no message text counts as shown.
    if (!conversation || !m_transcript)
        return {};
    QStringList rows;
    for (const Message& message : conversation->messages)
        rows.append(message.text);
    return rows.join(QStringLiteral("\n\n"));
}

// Brings the column in line with the workspace and can be repeated freely. A view that still fits
// is kept and updated; a new one is made when the conversation of the transcript changes or the
// column goes between an empty and a filled chat.
void ChatColumn::rebuild()
{
    Workspace& workspace = m_view.workspace();
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* conversation = selected ? workspace.history().conversation(*selected) : nullptr;
    const SkinPalette ink = m_view.ink();
    // A selected conversation without messages gets the welcome view, just as no selection does.
    const bool transcriptShown = conversation && !conversation->messages.isEmpty();
    if (transcriptShown) {
        // The views given up are hidden at once: until their deferred delete
        // they would keep their share of the column and still be painted.
        if (m_welcome) {
            m_welcome->hide();
            m_welcome->deleteLater();
            m_welcome = nullptr;
        }
        // A transcript is made for one conversation, so another selection needs a new one.
        if (m_transcript && m_transcript->conversation() != conversation->id) {
            m_transcript->hide();
            m_transcript->deleteLater();
            m_transcript = nullptr;
        }
        if (!m_transcript) {
            // The environment is filled once per transcript, so its closures look up the workspace
            // and the view when they are called. The skin copied into it would go stale; setSkin
            // below renews it on each rebuild.
            ChatRowEnvironment env;
            env.workspace = &workspace;
            env.actions = &m_actions;
            env.speech = m_speech;
            env.ink.look.skin = ink;
            env.ink.look.openUrl = [this](const QUrl& url) { m_view.linkOpener().open(url); };
            // Delivered files follow the link rule: the system opener gets only what it may
            // open unasked; a file that is gone says so.
            env.openFile = [this](const QUrl& url) {
                if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
                    m_view.workspace().setNotice(QStringLiteral("无法打开该文件。请检查它是否仍在原位置。"));
                    return;
                }
                m_view.linkOpener().open(url);
            };
            env.revealFile = filemanager::reveal;
            env.openInspector = [this](const OperationCodePreview& preview, std::optional<QUuid> runID) {
                m_view.openInspector(preview, runID);
            };
            env.visualActivity = m_visual;
            // The right pane, open or opened by a click, is a tab beside the chat when the window is too narrow for both.
            env.paneIsTab = [this] {
                return WorkspacePaneLayout::compute(m_view.width(), m_view.state().sidebarVisible, true, 0.5).compact;
            };
            env.selectConversation = [this](const QUuid& id) {
                ConversationActions::of(m_view.workspace()).select(id);
            };
            // A transcript given up lives on until its deferred delete, so a suggestion from it
            // may arrive after another chat is selected. The captured id keeps it out of that
            // chat's composer.
            const QUuid chat = conversation->id;
            env.chooseSuggestion = [this, chat](const QString& query, bool maySend) {
                if (m_view.workspace().selected() != chat)
                    return;
                m_composer->chooseSuggestion(query, maySend);
            };
            env.reviewActions = [this](const ::Run& run, const std::optional<QString>& model, const QUuid& chatID) {
                return chatreviewactions::make(m_view.workspace(), run, model, chatID, [this] { m_state->requestFocus(); });
            };
            // Also called once an adoption is done: the window may be gone by then.
            env.openDraft = [view = QPointer<DesktopView>(&m_view)](const QString& slot, const QUuid& run) {
                if (view)
                    view->openDraft(slot, run);
            };
            env.openVerification = [this](const QUuid& runID) {
                // The run is looked up at the click, and one no longer in the history opens
                // nothing.
                if (const ::Run* run = m_view.workspace().history().run(runID))
                    m_view.openVerification(*run);
            };
            env.adoptDraft = [this](const QString& slot, const QUuid& run) {
                return adoptDraftInto(m_view.workspace(), slot, run);
            };
            env.fuseDrafts = [this](const QUuid& run) {
                workspacedrafts::prepareDraftFusion(m_view.workspace(), run);
                m_state->requestFocus();
            };
            m_transcript = new ChatTranscript(workspace, conversation->id, env, this);
            // Index 0 and stretch 1 put the view above the composer and give it the free height;
            // the welcome view takes the same place.
            m_layout->insertWidget(0, m_transcript, 1);
        }
        m_transcript->setSkin(ink);
        // Under a plain skin the transcript fills the panes' colour itself, so
        // its scroll bar repaints from here rather than from the window.
        m_transcript->setAutoFillBackground(ink.plain);
    } else {
        if (m_transcript) {
            m_transcript->hide();
            m_transcript->deleteLater();
            m_transcript = nullptr;
        }
        if (!m_welcome) {
            m_welcome = new WelcomeView([this] { m_view.workspace().setShowConnections(true); }, this);
            m_layout->insertWidget(0, m_welcome, 1);
        }
        std::optional<QString> project;
        // A project id that is not found leaves the name empty, and the welcome content is made
        // without it.
        if (conversation && conversation->projectID)
            if (const auto found = ConversationActions::findProject(workspace, *conversation->projectID))
                project = found->name;
        m_welcome->apply(WelcomeContent::make(conversation, project, !ink.plain,
                                              workspace.models().choice().has_value()),
                         ink);
    }
    // Needs the view chosen above: a new transcript receives its first row context here.
    applyWidth();
    refreshMonitor();
}

void ChatColumn::refreshMonitor()
{
    Workspace& workspace = m_view.workspace();
    const WorkspaceSessions& sessions = workspace.sessions();
    std::optional<LiveVisualMonitor> monitor = sessions.shown().liveVisualMonitor();
    // A monitor of another conversation is dropped, and with nothing selected any monitor is. The
    // empty value is still applied below, so the host learns that there is none to show.
    if (monitor && workspace.selected() != std::optional<QUuid>(monitor->conversation))
        monitor.reset();
    m_monitor->apply(monitor, sessions.shown().isCurrentChatRunning());
    m_monitor->relayout();
}

void ChatColumn::applyWidth()
{
    // A column squeezed to nothing may report 0; the floor keeps the width calculations on a
    // positive value.
    const double width = std::max(1, this->width());
    const double margin = chatlayout::sideMargin(width);
    const double content = chatlayout::contentWidth(width);
    m_composerHolder->layout()->setContentsMargins(int(margin), 7, int(margin), 15);
    m_composer->setContentWidth(content);
    if (m_transcript) {
        ChatRowContext context;
        context.width = content;
        context.skin = m_view.ink().id;
        if (m_actions.resumableTaskReplyID)
            context.resumableTaskReplyID = m_actions.resumableTaskReplyID();
        context.activeCrossReviews = m_view.workspace().composer().activeCrossReviews();
        context.roles = workspaceroles::roles(m_view.workspace());
        context.portraits = m_view.workspace().history().rolePortraits;
        context.runChecks = runChecks();
        // The context goes in before the refresh, so the rows are redone with the new width, roles
        // and checks.
        m_transcript->setRowContext(context);
        m_transcript->refreshRows();
    }
}

QHash<QUuid, StudioRunChecks> ChatColumn::runChecks() const
{
    // The test scope of a turn: the conversation's project folder, the conversation and the run.
    QHash<QUuid, StudioRunChecks> checks;
    Workspace& workspace = m_view.workspace();
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* conversation = selected ? workspace.history().conversation(*selected) : nullptr;
    // A test scope is built on a local folder path; without one there is nothing to look up and
    // the result stays empty.
    if (!conversation || !conversation->projectFolder || !conversation->projectFolder->isLocalFile())
        return checks;
    const StudioTestRuns& tests = StudioTestRuns::of(workspace);
    for (const Message& message : conversation->messages) {
        if (!message.runID)
            continue;
        const StudioTestScope scope{conversation->projectFolder->localPath(), conversation->id, *message.runID};
        StudioRunChecks entry;
        entry.manual = tests.newest(scope);
        if (const auto rollback = tests.lastRollback().constFind(scope); rollback != tests.lastRollback().cend())
            entry.rollback = *rollback;
        // Runs with neither a test nor a rollback get no entry, so a missing key means there is
        // nothing to show. Messages sharing a run id lead to the same scope, and the later one
        // replaces the entry with an equal one.
        if (entry.manual || entry.rollback)
            checks.insert(*message.runID, entry);
    }
    return checks;
}

// Gathers a burst of changes into one rebuild: of three calls made before the timer fires, the
// first starts it and the other two return at the flag.
void ChatColumn::scheduleLive()
{
    if (m_liveScheduled)
        return;
    m_liveScheduled = true;
    QPointer<ChatColumn> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Lowered before the rebuild, so a change signalled while it runs can schedule another.
        self->m_liveScheduled = false;
        self->rebuild();
    });
}

// Updates what is streaming without choosing the view or renewing the row context. With the
// welcome view up, only the monitor is refreshed.
void ChatColumn::refreshLive()
{
    if (m_transcript)
        m_transcript->refreshLive();
    refreshMonitor();
}

void ChatColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
    // The monitor is not part of the column's layout, so it has to be placed again by hand after a
    // resize.
    if (m_monitor)
        m_monitor->relayout();
}
