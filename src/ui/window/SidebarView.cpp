/*
 * Lays out the optional rail and, beside it, one sidebar chosen by the workspace's area. The chat
 * sidebar lives as long as this view and is shown or hidden, while the sidebar of any other area
 * is thrown away and made anew by each rebuild(). The rows only call into DesktopView, the project
 * editor or ConversationActions; a new area, filter or active project shows here once rebuild()
 * runs again.
 */
#include "ui/window/SidebarView.h"

#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "ui/navigation/ModuleSidebarRow.h"
#include "ui/window/ChatSidebar.h"
#include "ui/window/DesktopModuleHost.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/projects/ProjectEditor.h"
#include "ui/window/NavigationRail.h"
#include "ui/kit/WindowTitleDragArea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The label sits 8 pixels in, on top of the 8-pixel margin of the boxes below, so the heading text
// starts 16 pixels from the box edge.
QWidget* moduleHeading(const QString& title, const QColor& colour, QWidget* parent)
{
    auto* area = new WindowTitleDragArea(parent);
    area->setFixedHeight(45);
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(8, 0, 0, 0);
    auto* label = new QLabel(title, area);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    layout->addWidget(label);
    return area;
}

}  // namespace

SidebarView::SidebarView(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("Sidebar"));
    // Filled edge to edge: a child's repaint stops here, not at the window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The rail is made when the layout first shows it.
    m_chat = new ChatSidebar(view, this);
    m_layout->addWidget(m_chat, 1);
    rebuild();
}

void SidebarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The constructor promised opaque painting, so Qt clears nothing beforehand and this fill has
    // to cover the whole widget.
    painter.fillRect(rect(), m_view.ink().sidebar);
}

void SidebarView::rebuild()
{
    const Area area = m_view.workspace().area();
    const bool railShown = m_view.interfaceLayout() == InterfaceLayout::softwareEngineering;
    // Index 0 puts the rail left of the chat sidebar however late it is made. Only a rail that
    // already exists is told to rebuild.
    if (railShown && !m_rail) {
        m_rail = new NavigationRail(m_view, this);
        m_layout->insertWidget(0, m_rail);
    } else if (railShown) {
        m_rail->rebuild();
    }
    // Once made, the rail is kept and merely hidden in other layouts.
    if (m_rail)
        m_rail->setVisible(railShown);
    // The old module leaves the layout now but is destroyed later, because rebuild() may have been
    // set off by a click on one of its own rows, whose handler is then still running.
    if (m_module) {
        m_layout->removeWidget(m_module);
        m_module->deleteLater();
        m_module = nullptr;
    }
    // Only on a change: a first show of a child polishes it and lays it out at once, before it has its size.
    if (m_chat->isHidden() == (area == Area::chat))
        m_chat->setVisible(area == Area::chat);
    switch (area) {
    case Area::chat:
        // The chat sidebar is refreshed only while its area is current, so it catches up when the
        // user returns to it.
        m_chat->rebuild();
        return;
    case Area::tasks:
    case Area::schedules:
        m_module = taskSidebar();
        break;
    case Area::projects:
    case Area::review:
        m_module = projectSidebar();
        break;
    // This area has no sidebar: the chat is hidden, m_module stays null, and only the background
    // fill shows beside the rail.
    case Area::skins:
        return;
    default:
        // The registry may give null for an area; the test below then adds nothing.
        m_module = m_view.modules().createSidebar(area, DesktopModuleHost::of(m_view), this);
        break;
    }
    if (m_module)
        m_layout->addWidget(m_module, 1);
}

// Serves both tasks and schedules. In schedules the filter rows fail their area test although the
// filter keeps its value, so just the schedules row is lit; in tasks with the done filter, just
// the done row is.
QWidget* SidebarView::taskSidebar()
{
    // The callbacks outlive this function. Capturing a reference by reference binds to the
    // DesktopView itself, so they stay valid for as long as the view lives.
    DesktopView& view = m_view;
    const SkinPalette ink = view.ink();
    const Area area = view.workspace().area();
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("TaskSidebar"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(2);
    layout->addWidget(moduleHeading(QStringLiteral("任务"), ink.text, box));
    layout->addWidget(new ModuleSidebarRow(QStringLiteral("定时任务"), QStringLiteral("calendar"),
                                           area == Area::schedules, false, ink.selected,
                                           [&view] { view.openArea(Area::schedules); }, box));
    layout->addWidget(new ModuleSidebarHeading(QStringLiteral("执行记录"), box));
    const QList<std::pair<TaskHistoryFilter, QString>> filters{{TaskHistoryFilter::all, QStringLiteral("list.bullet")},
                                                               {TaskHistoryFilter::active, QStringLiteral("clock")},
                                                               {TaskHistoryFilter::done,
                                                                QStringLiteral("checkmark.circle")}};
    for (const auto& [filter, symbol] : filters) {
        // The lambda needs its own copy: filter refers into the local list, which is gone by the
        // time a row is clicked.
        const TaskHistoryFilter chosen = filter;
        layout->addWidget(new ModuleSidebarRow(taskFilterRawValue(filter), symbol,
                                               area == Area::tasks && view.state().taskFilter == filter, false,
                                               ink.selected, [&view, chosen] {
                                                   // The filter is set first, so whatever is built on
                                                   // opening the area already reads the new choice.
                                                   view.setTaskFilter(chosen);
                                                   view.openArea(Area::tasks);
                                               }, box));
    }
    layout->addStretch(1);
    return box;
}

// Serves both projects and review; the heading takes the area's own name, and review adds a row
// for opening a folder.
QWidget* SidebarView::projectSidebar()
{
    DesktopView& view = m_view;
    Workspace& workspace = view.workspace();
    const SkinPalette ink = view.ink();
    const Area area = workspace.area();
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("ProjectSidebar"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(2);
    layout->addWidget(moduleHeading(areaRawValue(area), ink.text, box));
    auto* create = new ModuleSidebarRow(QStringLiteral("创建项目"), QStringLiteral("folder.badge.plus"), false, false,
                                        ink.selected, [&view] {
                                            projecteditor::present(DesktopModuleHost::of(view), ProjectEditorMode::create());
                                        },
                                        box);
    layout->addWidget(create);
    if (area == Area::review) {
        auto* open = new ModuleSidebarRow(QStringLiteral("打开文件夹"), QStringLiteral("folder"), false, false,
                                          ink.selected, [&view] { view.pickFolder(); }, box);
        open->setObjectName(QStringLiteral("ReviewOpenFolder"));
        layout->addWidget(open);
    }
    layout->addWidget(new ModuleSidebarHeading(QStringLiteral("本机项目"), box));
    // Only the project list scrolls. It takes the remaining height through its stretch, while the
    // heading and the action rows stay in place above it.
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // A history without a project list counts as an empty one. value_or() returns a list by value,
    // which the loop keeps alive until it ends.
    for (const LocalProject& project : workspace.history().projects.value_or(QList<LocalProject>{})) {
        const QUuid id = project.id;
        rows->addWidget(new ModuleSidebarRow(project.name, QStringLiteral("folder"),
                                             workspace.activeProjectID() == id, false, ink.selected,
                                             [&workspace, project] {
                                                 // The row holds a copy of the project as it was at
                                                 // this rebuild(), because the loop's list does not
                                                 // outlive the function.
                                                 ConversationActions::of(workspace).openProject(project);
                                             }, list));
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    return box;
}
