/*
 * Keeps one set of view inputs (folder, filter, loading flag, index) and hands it to the files
 * view after each change. A new folder or a refresh leads to scan(), which launches a coroutine
 * under a fresh cancellation token; its index is stored only if the pane still exists and that
 * token is not cancelled. The view calls back into the pane for the filter, for a refresh and for
 * a citation.
 */
#include "ui/studio/StudioFilesPane.h"

#include "base/Async.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"

#include <QPointer>
#include <QVBoxLayout>

StudioFilesPane::StudioFilesPane(Workspace& workspace, std::function<void()> cited, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_cited(std::move(cited))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_view = new StudioProjectFiles(
        StudioProjectFiles::Actions{
            [this](bool on) {
                m_inputs.changesOnly = on;
                m_view->apply(m_inputs);
            },
            [this] { refresh(); },
            [this](const CodeSelectionAnchor& anchor) {
                m_workspace.composer().addContextChip(ComposerContextChip::codeAnchor(anchor));
                if (m_cited)
                    m_cited();
            }},
        std::move(ink), this);
    column->addWidget(m_view);
}

StudioFilesPane::~StudioFilesPane()
{
    m_scan.cancel();
}

void StudioFilesPane::setFolder(std::optional<QUrl> folder)
{
    if (folder == m_inputs.directory)
        return;
    m_inputs.directory = std::move(folder);
    m_view->apply(m_inputs);
    scan();
}

void StudioFilesPane::setChangesOnly(bool on)
{
    if (m_inputs.changesOnly == on)
        return;
    m_inputs.changesOnly = on;
    m_view->apply(m_inputs);
}

void StudioFilesPane::refresh()
{
    ++m_refreshes;
    scan();
}

void StudioFilesPane::scan()
{
    // The running scan is cancelled through the old token before m_scan gets a new one for the
    // next scan.
    m_scan.cancel();
    m_scan = CancellationToken();
    if (!m_inputs.directory) {
        // A cancelled scan returns without touching loading, so it has to be cleared here.
        m_inputs.loading = false;
        m_view->apply(m_inputs);
        return;
    }
    m_inputs.loading = true;
    m_view->apply(m_inputs);
    // The lambda captures nothing: parameters live in the coroutine frame across the co_await,
    // while captures would die with the temporary lambda.
    async::launch([](QPointer<StudioFilesPane> self, QString folder, CancellationToken token) -> QCoro::Task<> {
        StudioProjectIndex index = co_await StudioProjectIndex::scan(folder, true, token);
        // Whoever cancelled this scan has already set loading, so a late result must change
        // nothing.
        if (!self || token.isCancelled())
            co_return;
        self->m_inputs.index = std::move(index);
        self->m_inputs.loading = false;
        self->m_view->apply(self->m_inputs);
        emit self->scanned();
    }(QPointer<StudioFilesPane>(this), m_inputs.directory->toLocalFile(), m_scan));
}
