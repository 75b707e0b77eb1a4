/*
 * Fills the pane with content from either the browser factory or the workbench factory, and puts a
 * header on top while the browser is docked. rebuild() derives everything from the window's state,
 * the inspected run and the selected conversation; it remakes the header on each call but replaces
 * the content only when the pair in m_shown no longer fits. The tabs do not touch the pane: a
 * click sets a flag on the DesktopView, and the pane follows at its next rebuild().
 */
#include "ui/window/RightPane.h"

#include "store/Conversation.h"
#include "store/Run.h"
#include "store/Workspace.h"
#include "ui/window/DesktopView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

RightPane::RightPane(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("RightPane"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    rebuild();
}

void RightPane::rebuild()
{
    const auto& state = m_view.state();
    const Run* run = m_view.inspectorRun();
    const std::optional<QUuid> selected = m_view.workspace().selected();
    const Conversation* conversation = selected ? m_view.workspace().history().conversation(*selected) : nullptr;
    const bool canInspect = run || (conversation && conversation->projectFolder);
    // A docked browser gets the pane when there is nothing to inspect, when its tab is chosen, or
    // when the inspector is closed. With a run present, inspectorOpen true and inspectingBrowser
    // false, all three tests fail and the workbench shows.
    const bool showsBrowser = state.browserDocked && (!canInspect || state.inspectingBrowser || !state.inspectorOpen);

    // The header is remade because its form and the checked tab depend on the two flags above. The
    // tab buttons are its children, so the guarded tab pointers turn null along with m_header.
    if (m_header)
        delete m_header;
    if (state.browserDocked)
        buildHeader(canInspect, showsBrowser);

    // A workbench is identified by its run: another run starts one afresh.
    const std::pair<bool, QUuid> shown{showsBrowser, showsBrowser || !run ? QUuid() : run->id};
    // The browser maps to (true, null id), so a new run leaves it in place. The workbench maps to
    // (false, run id), so going from one run to another replaces it. A content widget destroyed
    // elsewhere leaves m_content null and is remade too.
    if (m_shown != shown || !m_content) {
        if (m_content)
            delete m_content;
        const WindowServices::Factory& factory =
            showsBrowser ? m_view.services().browser : m_view.services().workbench;
        QWidget* content = factory ? factory(m_view, this) : nullptr;
        // An unset factory or a null result still yields a blank widget, so m_content is set and
        // the factory is not asked again for the same pair.
        if (!content)
            content = new QWidget(this);
        m_content = content;
        m_layout->addWidget(content, 1);
        m_shown = shown;
    }
}

void RightPane::buildHeader(bool canInspect, bool showsBrowser)
{
    // The header row on the panel colour, then a divider line.
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("RightPaneHeader"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(frame);
    header->setFixedHeight(34);
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, m_view.ink().panel);
    header->setPalette(palette);
    column->addWidget(header);
    auto* divider = new QWidget(frame);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, m_view.ink().line);
    divider->setPalette(line);
    column->addWidget(divider);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    if (canInspect) {
        // A segmented choice "右侧分栏": the workbench (false) or the browser (true).
        auto* group = new QButtonGroup(header);
        DesktopView* view = &m_view;
        const auto tab = [&](const QString& title, bool browser) {
            auto* button = new QPushButton(title, header);
            button->setCheckable(true);
            button->setChecked(showsBrowser == browser);
            button->setAccessibleName(QStringLiteral("右侧分栏"));
            // A button group is exclusive by default, so checking one tab unchecks the other.
            group->addButton(button);
            // Queued, because a rebuild() deletes the header and this button with it, which must
            // not happen while the button is still emitting clicked.
            connect(button, &QPushButton::clicked, view,
                    [view, browser] { view->setInspectingBrowser(browser); }, Qt::QueuedConnection);
            row->addWidget(button);
            return button;
        };
        m_workbenchTab = tab(QStringLiteral("工作台"), false);
        m_browserTab = tab(QStringLiteral("浏览器"), true);
    } else {
        auto* title = new QLabel(QStringLiteral("浏览器"), header);
        QFont font = title->font();
        font.setWeight(QFont::Medium);
        title->setFont(font);
        row->addWidget(title);
    }
    row->addStretch(1);
    // Index 0 keeps the header above content that is already in the layout.
    m_layout->insertWidget(0, frame);
    m_header = frame;
}

void RightPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_view.ink().panel);
}
