/*
 * Arranges the current area's page and, in the chat area, the right pane beside it or in its
 * place. rebuild() creates or refreshes the children from the view's state, and apply() takes new
 * measurements. Both end in place(), as does a resize, and that is where the children get their
 * geometry. The page is kept while the area stays the same and replaced when it changes.
 */
#include "ui/window/WorkPanes.h"

#include "base/Async.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceTerminals.h"
#include "ui/projects/ChatTerminalLayout.h"
#include "ui/window/BrowserSplitHandle.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopModuleHost.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/window/RightPane.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

WorkPanes::WorkPanes(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("WorkPanes"));
    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("PaneDivider"));
    m_divider->setAutoFillBackground(true);
    m_handle = new BrowserSplitHandle(this);

    m_picker = new QWidget(this);
    m_picker->setObjectName(QStringLiteral("CompactPanePicker"));
    m_picker->setAccessibleName(QStringLiteral("当前视图"));
    auto* pickerLayout = new QHBoxLayout(m_picker);
    pickerLayout->setContentsMargins(0, 0, 0, 6);
    pickerLayout->setSpacing(0);
    m_showWork = new QPushButton(m_picker);
    m_showPane = new QPushButton(m_picker);
    auto* group = new QButtonGroup(m_picker);
    for (QPushButton* button : {m_showWork, m_showPane}) {
        button->setCheckable(true);
        group->addButton(button);
        pickerLayout->addWidget(button);
    }
    // The buttons change only the view's flag; place() reads that flag to decide which side shows.
    connect(m_showWork, &QPushButton::clicked, this, [&view] { view.setCompactShowsBrowser(false); });
    connect(m_showPane, &QPushButton::clicked, this, [&view] { view.setCompactShowsBrowser(true); });
    m_picker->hide();
    rebuild();
}

// Finds the column through the page's type: the chat page is a ChatTerminalLayout with the column
// as its content, and a page of another type gives null.
ChatColumn* WorkPanes::chatColumn() const
{
    if (auto* layout = qobject_cast<ChatTerminalLayout*>(m_work.data()))
        return qobject_cast<ChatColumn*>(layout->content());
    return nullptr;
}

// Passes on the selection even when no folder is found. The folder stays empty with nothing
// selected, with an id that is not in the history, and with a project folder that is not a local
// file.
void WorkPanes::showChatTerminal()
{
    auto* layout = qobject_cast<ChatTerminalLayout*>(m_work.data());
    if (!layout)
        return;
    Workspace& workspace = m_view.workspace();
    std::optional<QString> folder;
    if (const std::optional<QUuid> id = workspace.selected())
        for (const Conversation& conversation : workspace.history().conversations)
            if (conversation.id == *id && conversation.projectFolder && conversation.projectFolder->isLocalFile())
                folder = conversation.projectFolder->localPath();
    layout->setChat(workspace.selected(), folder);
}

void WorkPanes::rebuild()
{
    const Area area = m_view.workspace().area();
    // m_work is a guarded pointer, so a page destroyed elsewhere also leads to a new one here. The
    // old page is deleted later, which lets a rebuild started from one of its own handlers return
    // through it.
    if (!m_work || m_area != area) {
        if (m_work)
            m_work->deleteLater();
        m_area = area;
        // The chat sits above its terminal pane; a finished shell reopens
        // through the toggle's reopen form, which replaces the session.
        Workspace& workspace = m_view.workspace();
        // Keeps the workspace by reference, so the workspace has to outlive the page that holds
        // this callback.
        auto reopen = [&workspace] {
            async::launch(ConversationActions::of(workspace).toggleChatTerminal(true));
        };
        QWidget* page = area == Area::chat
                            ? new ChatTerminalLayout(workspaceterminals::of(workspace), new ChatColumn(m_view),
                                                     reopen, this)
                            : m_view.modules().create(area, DesktopModuleHost::of(m_view), this);
        // When the registry yields no page, an empty widget stands in, so the code below can use
        // m_work without a test.
        if (!page)
            page = new QWidget(this);
        // A page keeps the object name it brought; only an unnamed one gets the common name.
        page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("WorkArea") : page->objectName());
        page->setProperty("workArea", true);
        m_work = page;
        m_work->show();
    } else if (ChatColumn* chat = chatColumn()) {
        chat->rebuild();
    }
    showChatTerminal();

    const bool open = m_view.paneOpen();
    const auto& state = m_view.state();
    // The pointer is cleared by hand because the deferred delete would leave it set for now, and
    // place() would go on making room for the pane.
    if (!open && m_pane) {
        m_pane->deleteLater();
        m_pane = nullptr;
    } else if (open && !m_pane) {
        m_pane = new RightPane(m_view, this);
        m_pane->show();
    } else if (open) {
        m_pane->rebuild();
    }
    m_showWork->setText(areaRawValue(area));
    m_showPane->setText(state.inspectorOpen && !state.inspectingBrowser ? QStringLiteral("工作台")
                                                                         : QStringLiteral("浏览器"));
    m_showWork->setChecked(!state.compactShowsBrowser);
    m_showPane->setChecked(state.compactShowsBrowser);
    // A plain skin fills the panes edge to edge: a child's repaint stops here.
    m_plain = m_view.ink().plain;
    // With this attribute Qt does not clear the background first, so paintEvent() has to fill the
    // whole rectangle whenever m_plain is set. The two must change together.
    setAttribute(Qt::WA_OpaquePaintEvent, m_plain);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, SkinPalette::withAlpha(m_view.ink().line, 0.85));
    m_divider->setPalette(dividerPalette);
    place();
}

void WorkPanes::apply(const WorkspacePaneLayout& layout)
{
    m_layout = layout;
    DesktopView& view = m_view;
    m_handle->configure(layout.paneWidth, layout.columnWidth,
                        [&view](double fraction) { view.setResizingBrowser(fraction); },
                        [&view](double fraction) { view.commitBrowserFraction(fraction); });
    place();
}

void WorkPanes::resizeEvent(QResizeEvent*)
{
    place();
}

void WorkPanes::paintEvent(QPaintEvent*)
{
    if (!m_plain)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_view.ink().surface);
}

void WorkPanes::place()
{
    if (!m_work)
        return;
    const int h = height();
    // Outside the chat area an existing pane is hidden and the page takes the full width, whatever
    // m_layout holds.
    const bool chat = m_view.workspace().area() == Area::chat;
    const bool open = chat && m_pane;
    const bool compact = open && m_layout.compact;
    const bool sideBySide = open && m_layout.sideBySide;
    int top = 0;
    m_picker->setVisible(compact);
    if (compact) {
        m_picker->adjustSize();
        // At most 205 wide and centred: in a width of 405 a picker of full size starts at 100. The
        // page and the pane then begin below it.
        const int pickerWidth = std::min(205, m_picker->sizeHint().width());
        m_picker->setGeometry((width() - pickerWidth) / 2, 0, pickerWidth, m_picker->sizeHint().height());
        top = m_picker->height();
    }
    const int workWidth = chat ? int(std::round(m_layout.workWidth)) : width();
    m_work->setGeometry(0, top, compact ? width() : workWidth, h - top);
    m_divider->setVisible(sideBySide);
    m_handle->setVisible(sideBySide);
    if (m_pane) {
        m_pane->setVisible(open);
        if (sideBySide) {
            // The divider is placed from the page's edge and the pane from the right edge. With a
            // width of 1000, a work width of 599.6 and a pane width of 399.4, the page ends at
            // 600, the divider fills column 600 and the pane starts at 601. The handle spans 596
            // to 604, centred on the divider.
            const int paneWidth = int(std::round(m_layout.paneWidth));
            m_divider->setGeometry(workWidth, 0, 1, h);
            m_pane->setGeometry(width() - paneWidth, 0, paneWidth, h);
            m_handle->setGeometry(workWidth - 4, 0, 9, h);
            // The handle overlaps the page and the pane, and a pane created after it would
            // otherwise cover its right half and take the mouse there.
            m_handle->raise();
        } else if (compact) {
            m_pane->setGeometry(0, top, width(), h - top);
        }
    }
    // Has to come after the pane was made visible above, so that one of the two is hidden again.
    // The other branch brings back a page that the compact layout had hidden.
    if (compact) {
        const bool showsPane = m_view.state().compactShowsBrowser;
        m_work->setVisible(!showsPane);
        m_pane->setVisible(showsPane);
    } else {
        m_work->setVisible(true);
    }
}
