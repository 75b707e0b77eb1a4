/*
 * Connects the roles widgets with the window and the workspace. The registry's factories build the
 * sidebar and the page from a host, and the callbacks given to them lead back to that host through
 * a guard, because sheets and coroutines can outlast the window. Saving and deleting run as
 * coroutines that change the selection after the workspace reports success. The page itself keeps
 * no copy of the role: it looks it up again and builds a new detail at each change.
 */
#include "ui/roles/RolesArea.h"

#include "base/Async.h"
#include "provider/Connections.h"
#include "roles/RoleDrafting.h"
#include "roles/RoleGroups.h"
#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/roles/MoreGPTEditor.h"
#include "ui/roles/RoleDetail.h"
#include "ui/roles/RoleGroupCreator.h"
#include "ui/roles/RoleSidebar.h"
#include "ui/roles/RolesHost.h"

#include <QVBoxLayout>

namespace {

// Gives none when nothing is selected and also when the selected id is no longer among the roles,
// for example just after its deletion. The result is a copy, so it doesn't depend on the list.
std::optional<GPTProfile> selectedRole(const RolesHost& host)
{
    const auto id = host.roleID();
    if (!id)
        return std::nullopt;
    for (const GPTProfile& role : workspaceroles::roles(host.workspace()))
        if (role.id == *id)
            return role;
    return std::nullopt;
}

// The host while it lives: late callbacks check it before they reach the window.
struct HostGuard {
    // Both members come from the same host: alive turns null when the host's lifetime object is
    // destroyed, and get() then stops giving out the raw pointer.
    explicit HostGuard(RolesHost& host) : host(&host), alive(host.lifetime()) {}
    RolesHost* get() const { return alive ? host : nullptr; }

    RolesHost* host;
    QPointer<QObject> alive;
};

// The parameters are taken by value, because the coroutine keeps running after the callback that
// launched it has returned.
QCoro::Task<> saveFromEditor(HostGuard guard, QPointer<MoreGPTEditor> editor, GPTProfile profile)
{
    if (!guard.get())
        co_return;
    // The window can close during the wait, so the guard is asked again afterwards. If the save
    // reports false, the editor stays open with what was typed.
    const bool saved = co_await workspaceroles::saveGPT(guard.get()->workspace(), profile);
    if (!saved || !guard.get())
        co_return;
    // The search is cleared before the role is selected, so an old query can't filter the saved
    // role out of the sidebar.
    guard.get()->setRoleQuery(QString());
    guard.get()->setRoleID(profile.id);
    if (editor)
        editor->accept();
}

QCoro::Task<> deleteFromDetail(HostGuard guard, QUuid id)
{
    if (!guard.get())
        co_return;
    // The selection is dropped after a successful deletion; a refused one leaves the role
    // selected.
    const bool deleted = co_await workspaceroles::deleteRole(guard.get()->workspace(), id);
    if (deleted && guard.get())
        guard.get()->setRoleID(std::nullopt);
}

}  // namespace

void RolesArea::registerModule(ModuleRegistry& modules)
{
    // One check covers both registrations, so the page and the sidebar have to be added together.
    if (!modules.has(Area::roles)) {
        modules.add(Area::roles, [](ModuleHost& host, QWidget* parent) -> QWidget* {
            // A host that is no RolesHost gets no widget, so callers of the factory must expect
            // null.
            auto* own = host.as<RolesHost>();
            return own ? page(*own, parent) : nullptr;
        });
        modules.addSidebar(Area::roles, [](ModuleHost& host, QWidget* parent) -> QWidget* {
            auto* own = host.as<RolesHost>();
            return own ? sidebar(*own, parent) : nullptr;
        });
    }
}

void RolesArea::openGroupCreator(RolesHost& host)
{
    Workspace& workspace = host.workspace();
    HostGuard guard(host);
    auto* sheet = new RoleGroupCreator(
        workspaceroles::roles(workspace),
        [&workspace, guard](QList<GPTProfile> members, QString name) -> QCoro::Task<> {
            // Awaited before the area changes, so the chat opens once the group exists. An
            // exception leaves here and skips the move to the chat.
            co_await RoleGroupLogic::createRoleGroup(workspace, std::move(members), std::move(name));
            if (RolesHost* shown = guard.get())
                shown->openArea(Area::chat);
        },
        host.window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void RolesArea::requestGroupCreation(RolesHost& host)
{
    openGroupCreator(host);
}

MoreGPTEditor* RolesArea::openEditor(RolesHost& host, const GPTProfile& profile, bool existing)
{
    Workspace& workspace = host.workspace();
    HostGuard guard(host);
    auto* editor = new MoreGPTEditor(
        profile, existing,
        [&workspace](QString description, CancellationToken token) {
            return roledrafting::generateRole(workspace, std::move(description), std::move(token));
        },
        workspace.connections().items(), {}, host.window());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet deletes itself on close, and the pointer then turns null, so a save that ends
    // later doesn't touch it.
    QPointer<MoreGPTEditor> sheet(editor);
    // The save callback needs the sheet itself, to close it after a good save.
    editor->setSave([guard, sheet](const GPTProfile& edited) { async::launch(saveFromEditor(guard, sheet, edited)); });
    editor->open();
    return editor;
}

QWidget* RolesArea::sidebar(RolesHost& host, QWidget* parent)
{
    RoleSidebar::Inputs inputs;
    inputs.ink = host.ink();
    inputs.profiles = workspaceroles::roles(host.workspace());
    inputs.portraits = host.workspace().history().rolePortraits;
    inputs.selection = host.roleID();
    inputs.query = host.roleQuery();
    RoleSidebar::Actions actions;
    // Each callback copies the guard and not a bare reference, so a click that arrives after the
    // host is gone does nothing.
    HostGuard guard(host);
    actions.select = [guard](const QUuid& id) { if (RolesHost* shown = guard.get()) shown->setRoleID(id); };
    actions.setQuery = [guard](const QString& query) {
        if (RolesHost* shown = guard.get())
            shown->setRoleQuery(query);
    };
    // A fresh profile goes to the editor marked as not existing, and the editor works on it before
    // it is saved.
    actions.create = [guard] { if (RolesHost* shown = guard.get()) openEditor(*shown, GPTProfile::make(), false); };
    actions.createGroup = [guard] { if (RolesHost* shown = guard.get()) requestGroupCreation(*shown); };
    return new RoleSidebar(std::move(inputs), std::move(actions), parent);
}

QWidget* RolesArea::page(RolesHost& host, QWidget* parent)
{
    return new RolesPage(host, parent);
}

RolesPage::RolesPage(RolesHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("RolesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Two sources can make the detail out of date, the stored history and the window's state, such
    // as another selected role. Both lead to the same rebuild.
    connect(&host.workspace(), &Workspace::historyChanged, this, &RolesPage::rebuild);
    host.onStateChanged(this, [this] { rebuild(); });
    rebuild();
}

// Replaces the detail as a whole. The old one is removed with deleteLater, as a rebuild may be set
// off from inside one of its own button handlers.
void RolesPage::rebuild()
{
    if (m_detail)
        m_detail->deleteLater();
    HostGuard guard(m_host);
    RoleDetail::Actions actions;
    actions.start = [guard](const GPTProfile& role) {
        if (RolesHost* shown = guard.get())
            workspaceroles::startGPTChat(shown->workspace(), role);
    };
    actions.edit = [guard](const GPTProfile& role) {
        if (RolesHost* shown = guard.get())
            RolesArea::openEditor(*shown, role, true);
    };
    // Takes just the id, so the coroutine doesn't hold on to the role reference, which is valid
    // for the length of this call.
    actions.remove = [guard](const GPTProfile& role) { async::launch(deleteFromDetail(guard, role.id)); };
    m_detail =
        new RoleDetail(selectedRole(m_host), m_host.workspace().history().rolePortraits, std::move(actions), this);
    layout()->addWidget(m_detail);
}
