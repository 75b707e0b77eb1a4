#include "ui/roles/RolesArea.h"

#include "base/Async.h"
#include "provider/Connections.h"
#include "roles/RoleDrafting.h"
#include "roles/RoleGroups.h"
#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"
#include "ui/roles/MoreGPTEditor.h"
#include "ui/roles/RoleDetail.h"
#include "ui/roles/RoleGroupCreator.h"
#include "ui/roles/RoleSidebar.h"
#include "ui/window/DesktopView.h"
#include "ui/window/ModuleRegistry.h"

#include <QVBoxLayout>

namespace {

std::function<void(DesktopView&)>& groupCreation()
{
    static std::function<void(DesktopView&)> open;
    return open;
}

std::optional<GPTProfile> selectedRole(const DesktopView& view)
{
    const auto id = view.state().roleID;
    if (!id)
        return std::nullopt;
    for (const GPTProfile& role : workspaceroles::roles(view.workspace()))
        if (role.id == *id)
            return role;
    return std::nullopt;
}

QCoro::Task<> saveFromEditor(QPointer<DesktopView> view, QPointer<MoreGPTEditor> editor, GPTProfile profile)
{
    if (!view)
        co_return;
    const bool saved = co_await workspaceroles::saveGPT(view->workspace(), profile);
    if (!saved || !view)
        co_return;
    view->setRoleQuery(QString());
    view->setRoleID(profile.id);
    if (editor)
        editor->accept();
}

QCoro::Task<> deleteFromDetail(QPointer<DesktopView> view, QUuid id)
{
    if (!view)
        co_return;
    const bool deleted = co_await workspaceroles::deleteRole(view->workspace(), id);
    if (deleted && view)
        view->setRoleID(std::nullopt);
}

}  // namespace

void RolesArea::registerModule(ModuleRegistry& modules)
{
    if (!modules.has(Area::roles)) {
        modules.add(Area::roles, [](DesktopView& view, QWidget* parent) { return page(view, parent); });
        modules.addSidebar(Area::roles, [](DesktopView& view, QWidget* parent) { return sidebar(view, parent); });
    }
    if (!groupCreation())
        groupCreation() = openGroupCreator;
}

void RolesArea::openGroupCreator(DesktopView& view)
{
    Workspace& workspace = view.workspace();
    QPointer<DesktopView> guard(&view);
    auto* sheet = new RoleGroupCreator(
        workspaceroles::roles(workspace),
        [&workspace, guard](QList<GPTProfile> members, QString name) -> QCoro::Task<> {
            co_await RoleGroupLogic::createRoleGroup(workspace, std::move(members), std::move(name));
            if (guard)
                guard->openArea(Area::chat);
        },
        view.window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void RolesArea::setGroupCreation(std::function<void(DesktopView&)> open)
{
    groupCreation() = std::move(open);
}

void RolesArea::requestGroupCreation(DesktopView& view)
{
    if (groupCreation())
        groupCreation()(view);
}

MoreGPTEditor* RolesArea::openEditor(DesktopView& view, const GPTProfile& profile, bool existing)
{
    Workspace& workspace = view.workspace();
    QPointer<DesktopView> guard(&view);
    auto* editor = new MoreGPTEditor(
        profile, existing,
        [&workspace](QString description, CancellationToken token) {
            return roledrafting::generateRole(workspace, std::move(description), std::move(token));
        },
        workspace.connections().items(), {}, view.window());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MoreGPTEditor> sheet(editor);
    // The save callback needs the sheet itself, to close it after a good save.
    editor->setSave([guard, sheet](const GPTProfile& edited) { async::launch(saveFromEditor(guard, sheet, edited)); });
    editor->open();
    return editor;
}

QWidget* RolesArea::sidebar(DesktopView& view, QWidget* parent)
{
    RoleSidebar::Inputs inputs;
    inputs.ink = view.ink();
    inputs.profiles = workspaceroles::roles(view.workspace());
    inputs.portraits = view.workspace().history().rolePortraits;
    inputs.selection = view.state().roleID;
    inputs.query = view.state().roleQuery;
    RoleSidebar::Actions actions;
    QPointer<DesktopView> guard(&view);
    actions.select = [guard](const QUuid& id) { if (guard) guard->setRoleID(id); };
    actions.setQuery = [guard](const QString& query) { if (guard) guard->setRoleQuery(query); };
    actions.create = [guard] { if (guard) openEditor(*guard, GPTProfile::make(), false); };
    actions.createGroup = [guard] { if (guard) requestGroupCreation(*guard); };
    return new RoleSidebar(std::move(inputs), std::move(actions), parent);
}

QWidget* RolesArea::page(DesktopView& view, QWidget* parent)
{
    return new RolesPage(view, parent);
}

RolesPage::RolesPage(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("RolesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&view.workspace(), &Workspace::historyChanged, this, &RolesPage::rebuild);
    connect(&view, &DesktopView::stateChanged, this, &RolesPage::rebuild);
    rebuild();
}

void RolesPage::rebuild()
{
    if (m_detail)
        m_detail->deleteLater();
    QPointer<DesktopView> guard(&m_view);
    RoleDetail::Actions actions;
    actions.start = [guard](const GPTProfile& role) { if (guard) workspaceroles::startGPTChat(guard->workspace(), role); };
    actions.edit = [guard](const GPTProfile& role) { if (guard) RolesArea::openEditor(*guard, role, true); };
    actions.remove = [guard](const GPTProfile& role) { async::launch(deleteFromDetail(guard, role.id)); };
    m_detail = new RoleDetail(selectedRole(m_view), m_view.workspace().history().rolePortraits, std::move(actions), this);
    layout()->addWidget(m_detail);
}
