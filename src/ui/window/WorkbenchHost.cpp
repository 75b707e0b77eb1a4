/*
 * Builds the inspector workbench and ties it to the window that shows it. make() hands over the
 * file rules, the preview sandbox and the actions as callbacks, fills the workbench once, and
 * refills it whenever the view signals a change. State goes in as a fresh snapshot from
 * inputsOf(), and the user's choices come back through the actions. Those that touch the window
 * hold it by a guarded pointer and skip that work once it is gone.
 */
#include "ui/window/WorkbenchHost.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "commands/LocalWebLink.h"
#include "inspector/InspectorItems.h"
#include "inspector/InspectorSandbox.h"
#include "inspector/SnapshotRollback.h"
#include "library/LibrarySpaceStore.h"
#include "platform/FileManager.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "studio/StudioTestRuns.h"
#include "ui/inspector/InspectorWorkbench.h"
#include "ui/window/DesktopView.h"

#include <QDesktopServices>
#include <QPointer>

namespace workbenchhost {

InspectorFileRules rules()
{
    InspectorFileRules rules;
    rules.itemsOf = [](const QList<ChatOperation>& operations) {
        return inspectoritems::items(operations, std::nullopt, std::nullopt, std::nullopt);
    };
    rules.selected = &inspectoritems::selected;
    rules.icon = &inspectoritems::icon;
    rules.isNew = [](const InspectorFileItem& item) { return item.isNew(); };
    rules.canRollback = &inspectoritems::canRollback;
    rules.existingFile = &inspectoritems::existingFile;
    rules.previewFile = &inspectoritems::previewFile;
    rules.prefersPreview = &inspectoritems::prefersPreview;
    return rules;
}

PreviewSandbox sandbox()
{
    PreviewSandbox sandbox;
    sandbox.document = &InspectorSandbox::document;
    sandbox.asset = [](const QUrl& url, const QUrl& root) { return InspectorSandbox::asset(url, root); };
    sandbox.permitsNavigation = [](const QUrl& url, bool mainFrame, bool initial) {
        return InspectorSandbox::permitsNavigation(url, mainFrame, initial);
    };
    // A suffix that the table lacks gives an empty type.
    sandbox.mime = [](const QString& suffix) { return InspectorSandbox::types().value(suffix).toUtf8(); };
    return sandbox;
}

namespace {

// A rolled-back new file went to the Trash: the library's item for it follows.
QCoro::Task<QString> rollBack(QPointer<DesktopView> window, InspectorFileItem item, QList<QUrl> roots)
{
    // Both values are read before the item is moved into the rollback, after which it can no
    // longer be relied on.
    const bool trashes = item.isNew();
    const std::optional<QUrl> file = item.url;
    const QString message = co_await SnapshotRollbacks::shared().run(std::move(item), std::move(roots));
    // The window may close during the wait above, so its library is looked up only now. The
    // rollback itself does not depend on the window.
    QPointer<LibrarySpaceStore> library = window ? window->library() : nullptr;
    if (trashes && file && file->isLocalFile() && library) {
        std::exception_ptr failure;
        try {
            co_await library->trashDelivered(file->toLocalFile());
        } catch (...) {
            failure = std::current_exception();
        }
        // The library is tested again because it can go away during the second wait. A failure
        // there is shown as the library's issue, and the caller gets the rollback's own message
        // either way.
        if (failure && library)
            library->setIssue(async::describe(failure));
    }
    co_return message;
}

InspectorWorkbench::Inputs inputsOf(const DesktopView& view)
{
    Workspace& workspace = view.workspace();
    InspectorWorkbench::Inputs inputs;
    if (const Run* run = view.inspectorRun()) {
        inputs.run = *run;
        inputs.items = workspace.sessions().inspectorItems(*run);
        // The current operation and a waiting approval belong to the visible run, so they are
        // filled in only when the inspected run is that same one. Another run gets its items
        // without them.
        const Run* visible = workspace.visibleRun();
        if (visible && visible->id == run->id) {
            inputs.currentOperation = workspace.sessions().currentOperation();
            inputs.awaitingApproval = workspace.sessions().shown().approval().has_value();
        }
    }
    // The selection, project folder, roots and path do not depend on a run and are filled in even
    // when none is inspected.
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* conversation = selected ? workspace.history().conversation(*selected) : nullptr;
    if (conversation && conversation->projectFolder)
        inputs.projectFolder = conversation->projectFolder->url();
    inputs.roots = view.inspectorRoots();
    inputs.selectedPath = view.state().inspectorPath;
    inputs.selectedConversation = selected;
    inputs.request = view.state().studioRequest;
    return inputs;
}

}  // namespace

QWidget* make(DesktopView& view, QWidget* parent)
{
    Workspace& workspace = view.workspace();
    QPointer<DesktopView> window(&view);
    InspectorWorkbench::Actions actions;
    actions.select = [window](std::optional<QString> path) {
        if (window)
            window->setInspectorPath(std::move(path));
    };
    actions.anchor = [window](const CodeSelectionAnchor& anchor) {
        if (!window)
            return;
        // The selected code becomes a chip in the composer, which then takes the focus; the cited
        // action below only moves the focus.
        window->workspace().composer().addContextChip(ComposerContextChip::codeAnchor(anchor));
        window->focusComposer();
    };
    actions.cited = [window] {
        if (window)
            window->focusComposer();
    };
    // Off the main thread, one at a time per file.
    actions.document.rollback = [window](InspectorFileItem item, QList<QUrl> roots) {
        return rollBack(window, std::move(item), std::move(roots));
    };
    actions.document.reveal = filemanager::reveal;
    // Failure is told through onFailure in two cases: a page that localweblink refuses by throwing
    // a UserFacingError, whose message is passed on, and a link that the desktop could not open.
    // Success makes no call.
    actions.document.openPage = [](const QUrl& page, std::function<void(const QString&)> onFailure) {
        QUrl destination;
        try {
            destination = localweblink::destination(page);
        } catch (const UserFacingError& error) {
            onFailure(error.message());
            return;
        }
        if (!QDesktopServices::openUrl(destination))
            onFailure(QStringLiteral("没有找到默认浏览器，请在系统设置中选择默认浏览器。"));
    };
    actions.document.sandbox = sandbox();
    auto* workbench =
        new InspectorWorkbench(StudioTestRuns::of(workspace), &workspace, rules(), actions, view.ink(), parent);
    // Filled once by hand, since the connection below brings only later changes.
    workbench->apply(inputsOf(view));
    // With the workbench as context object the connection ends when it is destroyed, so the plain
    // pointer in the lambda is valid whenever it runs.
    QObject::connect(&view, &DesktopView::inspectorChanged, workbench, [window, workbench] {
        if (window)
            workbench->apply(inputsOf(*window));
    });
    return workbench;
}

}  // namespace workbenchhost
