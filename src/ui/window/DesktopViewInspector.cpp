// The right pane's routing of DesktopView: which run the workbench shows and
// the operations that open, close and aim it.
#include "ui/window/DesktopView.h"

#include "desktop/DesktopPermissionStore.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "studio/StudioTestRuns.h"
#include "studio/StudioVerification.h"
#include "trace/ToolTraits.h"
#include "inspector/LiveInspectorTarget.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/WorkPanes.h"

#include <QDir>
#include <QSet>

namespace {

// Null when nothing is selected or when the history's lookup gives null, so callers need a single
// test for both cases.
const Conversation* selectedConversation(const Workspace& workspace)
{
    const std::optional<QUuid> selected = workspace.selected();
    return selected ? workspace.history().conversation(*selected) : nullptr;
}

// Collects the run ids that the messages name. Messages without a run are skipped, and a run named
// by several messages counts once.
QSet<QUuid> messageRuns(const Conversation& conversation)
{
    QSet<QUuid> runs;
    for (const Message& message : conversation.messages)
        if (message.runID)
            runs.insert(*message.runID);
    return runs;
}

// Any one mark is enough. An unset shell flag counts as false, while for the exit code only its
// presence matters, so a command that ended with 0 counts as much as one that ended with 1.
bool projectStep(const ChatOperation& operation)
{
    return operation.isShell.value_or(false) || operation.exitCode.has_value() ||
           operation.outputPreview.has_value() || operation.detail == u"auto_verify" ||
           tooltraits::is(operation.detail, tooltraits::Kind::commandStep);
}

// A run the fallback may show: a dual draft, a file change, or with a
// project folder a command step.
bool hasSomethingToInspect(const Run& run, bool projectFolder)
{
    if (run.dualDraft())
        return true;
    for (const ChatOperation& operation : run.operations.value_or(QList<ChatOperation>{}))
        if (operation.codePreview || (projectFolder && projectStep(operation)))
            return true;
    return false;
}

}  // namespace

// Tries three sources in turn: the chosen run, the visible run, then the stored runs. The loops
// return pointers into the history's list, so use the result at once and copy the id when it must
// outlast a change, as quickTest() does.
const Run* DesktopView::inspectorRun() const
{
    const Conversation* conversation = selectedConversation(m_workspace);
    if (!conversation)
        return nullptr;
    const QSet<QUuid> runs = messageRuns(*conversation);
    const QList<Run>& all = m_workspace.history().runs;
    // A chosen run that belongs to another conversation is passed over, not cleared, so the choice
    // takes effect again once its own conversation is selected. Belonging means that the run names
    // the conversation or that one of its messages names the run.
    if (m_state.inspectorRunID) {
        for (const Run& run : all)
            if (run.id == *m_state.inspectorRunID && (run.conversation == conversation->id || runs.contains(run.id)))
                return &run;
    }
    // With a project folder the visible run is shown even when it has no inspector items yet;
    // without one it needs at least one item.
    const bool folder = conversation->projectFolder.has_value();
    if (const Run* visible = m_workspace.visibleRun())
        if (folder || !m_workspace.sessions().inspectorItems(*visible).isEmpty())
            return visible;
    // The first match in stored order wins, so the result is the newest run only as long as the
    // history keeps newer runs in front. Here a run counts only if a message names it; its own
    // conversation field is not consulted.
    for (const Run& run : all)
        if (runs.contains(run.id) && hasSomethingToInspect(run, folder))
            return &run;
    return nullptr;
}

// The order matters: the conversation's own folder comes first, then the project's folders in
// their order. Nothing removes duplicates, so a folder that is set in both places appears twice.
// The list is empty without a selected conversation.
QList<QUrl> DesktopView::inspectorRoots() const
{
    const Conversation* conversation = selectedConversation(m_workspace);
    if (!conversation)
        return {};
    QList<QUrl> roots;
    if (conversation->projectFolder)
        roots.append(conversation->projectFolder->url());
    if (conversation->projectID) {
        for (const LocalProject& project : m_workspace.history().projects.value_or(QList<LocalProject>())) {
            if (project.id != *conversation->projectID)
                continue;
            for (const StoredUrl& folder : project.workingFolders())
                roots.append(folder.url());
            break;
        }
    }
    return roots;
}

// The folder used for the file's id is that of the selected conversation, even if runID names a
// run from elsewhere. An empty runID drops any earlier choice and leaves the pick to
// inspectorRun().
void DesktopView::openInspector(const OperationCodePreview& preview, std::optional<QUuid> runID)
{
    m_state.studioRequest = StudioRequest::make(StudioMode::review);
    m_state.inspectorRunID = runID;
    const Conversation* conversation = selectedConversation(m_workspace);
    const std::optional<QUrl> directory = conversation && conversation->projectFolder
                                              ? std::optional<QUrl>(conversation->projectFolder->url())
                                              : std::nullopt;
    m_state.inspectorPath = InspectorFileItem::make(preview, directory, std::nullopt, false).id();
    m_state.inspectorOpen = true;
    m_state.inspectingBrowser = false;
    m_state.compactShowsBrowser = true;
    scheduleRefresh();
}

// The target is a draft slot carried by the request, not a file, so the file selection is cleared.
// openVerification() leaves that selection alone.
void DesktopView::openDraft(const QString& slot, const QUuid& runID)
{
    m_state.inspectorRunID = runID;
    m_state.inspectorPath.reset();
    m_state.studioRequest = StudioRequest::make(StudioMode::review, slot);
    m_state.inspectorOpen = true;
    m_state.inspectingBrowser = false;
    m_state.compactShowsBrowser = true;
    scheduleRefresh();
}

void DesktopView::openVerification(const Run& run)
{
    m_state.inspectorRunID = run.id;
    m_state.studioRequest = StudioRequest::make(StudioMode::verification);
    m_state.inspectorOpen = true;
    m_state.inspectingBrowser = false;
    m_state.compactShowsBrowser = true;
    scheduleRefresh();
}

void DesktopView::quickTest(const QUrl& folder)
{
    // Looked up before the state changes, because inspectorRun() itself reads inspectorRunID. The
    // result is then stored as the choice, so the workbench and the test scope name the same run.
    // Without a run both get an empty id and the test still starts.
    const Run* run = inspectorRun();
    const std::optional<QUuid> runID = run ? std::optional<QUuid>(run->id) : std::nullopt;
    m_state.inspectorRunID = runID;
    m_state.studioRequest = StudioRequest::make(StudioMode::verification);
    m_state.inspectorOpen = true;
    m_state.inspectingBrowser = false;
    m_state.compactShowsBrowser = true;
    StudioTestRuns::of(m_workspace).start(
        StudioTestScope{folder.isLocalFile() ? folder.toLocalFile() : folder.path(), m_workspace.selected(), runID});
    scheduleRefresh();
}

void DesktopView::setInspectorPath(std::optional<QString> path)
{
    // The workbench's own selection: nothing else depends on it, so no redraw.
    m_state.inspectorPath = std::move(path);
}

// Either tab is only visible in an open pane, so both choices open it.
void DesktopView::setInspectingBrowser(bool browser)
{
    m_state.inspectingBrowser = browser;
    m_state.inspectorOpen = true;
    scheduleRefresh();
}

void DesktopView::focusComposer()
{
    // Set even when there is no composer to focus: the panes, the chat column and the composer may
    // each be null, and then only the switch to the chat happens.
    m_state.compactShowsBrowser = false;
    if (ChatColumn* chat = m_panes ? m_panes->chatColumn() : nullptr)
        if (ComposerCard* composer = chat->composer())
            composer->editor()->setFocus(Qt::OtherFocusReason);
    scheduleRefresh();
}

void DesktopView::toggleRightPane()
{
    // Either flag alone counts as open, so one call closes the workbench and the docked browser
    // together.
    if (m_state.inspectorOpen || m_state.browserDocked) {
        // Closing by hand stops the automatic opening for the run on screen only.
        if (const Run* visible = m_workspace.visibleRun())
            m_state.manuallyClosedInspectorRunID = visible->id;
        // Must be read before browserDocked is cleared below. Closing with a docked browser stores
        // true here, and the next opening on a run or a project folder then sets browserDocked
        // again.
        m_state.restoreDockedBrowser = m_state.browserDocked;
        m_state.inspectorOpen = false;
        m_state.browserDocked = false;
    } else {
        const Conversation* conversation = selectedConversation(m_workspace);
        // Without a run or a project folder the workbench would have nothing to show, so the
        // browser is docked instead.
        if (inspectorRun() || (conversation && conversation->projectFolder)) {
            m_state.inspectorOpen = true;
            if (m_state.restoreDockedBrowser)
                m_state.browserDocked = true;
            else
                m_state.inspectingBrowser = false;
            m_state.compactShowsBrowser = true;
        } else {
            setBrowserDocked(true);
        }
    }
    scheduleRefresh();
}

void DesktopView::followLiveTarget()
{
    // Acts only when the target differs from the last one, so a file the user picks meanwhile
    // stays selected while the target is the same. A vanished target is recorded too, which makes
    // the same target count as new when it returns.
    const std::optional<LiveInspectorTarget> target =
        LiveInspectorTarget::of(m_workspace, m_state.manuallyClosedInspectorRunID);
    if (target != m_liveTarget) {
        m_liveTarget = target;
        if (target) {
            // A workbench already open on this run keeps its mode when the run moves on to another
            // file; only a closed one or one on another run is switched to review.
            if (!(m_state.inspectorOpen && m_state.inspectorRunID == target->runID))
                m_state.studioRequest = StudioRequest::make(StudioMode::review);
            m_state.inspectorRunID = target->runID;
            m_state.inspectorPath = target->path;
            m_state.inspectorOpen = true;
            m_state.inspectingBrowser = false;
            // The chat stays in front while an approval or a permission request waits.
            m_state.compactShowsBrowser = !m_workspace.sessions().shown().approval().has_value() &&
                                          DesktopPermissionStore::shared().pending().isEmpty();
            scheduleRefresh();
        }
    }
    // Sent even when the target is unchanged, since the content of the followed file may have
    // grown.
    emit inspectorChanged();
}
