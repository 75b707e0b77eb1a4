/*
 * Gives modules access to the main window through one adapter object per DesktopView. Callers get
 * it from of, which makes it on first use; after that, reads come straight from the view or its
 * state and changes go to the view's own setters. No copy of the state is kept here, so there is
 * nothing to bring up to date when the view changes.
 */
#include "ui/window/DesktopModuleHost.h"

#include "ui/window/DesktopView.h"

DesktopModuleHost& DesktopModuleHost::of(DesktopView& view)
{
    // Only direct children are searched, which is enough because the constructor makes the view
    // the parent.
    if (auto* found = view.findChild<DesktopModuleHost*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    // The view owns the new host and deletes it with its other children, so callers must not
    // delete it or keep the reference longer than the view.
    return *new DesktopModuleHost(view);
}

DesktopModuleHost::DesktopModuleHost(DesktopView& view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("DesktopModuleHost"));
}

Workspace& DesktopModuleHost::workspace() const
{
    return m_view.workspace();
}

InterfaceSettings& DesktopModuleHost::settings() const
{
    return m_view.settings();
}

SkinPalette DesktopModuleHost::ink() const
{
    return m_view.ink();
}

QWidget* DesktopModuleHost::window() const
{
    return m_view.window();
}

const ModuleRegistry& DesktopModuleHost::modules() const
{
    return m_view.modules();
}

QObject* DesktopModuleHost::lifetime()
{
    return this;
}

void DesktopModuleHost::onStateChanged(QObject* receiver, std::function<void()> slot) const
{
    // receiver is the connection's context: the slot is no longer called once receiver is
    // destroyed, so it should live no longer than what the slot captures.
    connect(&m_view, &DesktopView::stateChanged, receiver, std::move(slot));
}

TaskHistoryFilter DesktopModuleHost::taskFilter() const
{
    return m_view.state().taskFilter;
}

std::optional<QUuid> DesktopModuleHost::roleID() const
{
    return m_view.state().roleID;
}

void DesktopModuleHost::setRoleID(std::optional<QUuid> id)
{
    m_view.setRoleID(id);
}

QString DesktopModuleHost::roleQuery() const
{
    return m_view.state().roleQuery;
}

void DesktopModuleHost::setRoleQuery(const QString& query)
{
    m_view.setRoleQuery(query);
}

void DesktopModuleHost::openArea(Area area)
{
    m_view.openArea(area);
}

CustomizationSelection DesktopModuleHost::customization() const
{
    return m_view.state().customization;
}

void DesktopModuleHost::setCustomization(CustomizationSelection selection)
{
    m_view.setCustomization(std::move(selection));
}

LibrarySpaceStore* DesktopModuleHost::library() const
{
    return m_view.library();
}

void DesktopModuleHost::pickFolder()
{
    m_view.pickFolder();
}

void DesktopModuleHost::startProjectChat(const LocalProject& project)
{
    m_view.startProjectChat(project);
}

AppSkin DesktopModuleHost::skin() const
{
    return m_view.skin();
}

void DesktopModuleHost::setSkin(const AppSkin& skin)
{
    m_view.setSkin(skin);
}

QList<AppSkin> DesktopModuleHost::skinCatalog() const
{
    return m_view.skinCatalog();
}
