/*
 * Puts one DesktopView behind the separate host interfaces that the area pages use, so a page can
 * depend on its own narrow interface instead of the whole window. The constructor is private and
 * of() is the way in. The host's only data member is the reference to its window, so it declares
 * no state of its own to keep in step.
 */
#pragma once

#include "ui/chat/TaskListHost.h"
#include "ui/customize/CustomizeHost.h"
#include "ui/library/LibraryHost.h"
#include "ui/projects/ProjectsHost.h"
#include "ui/review/ReviewHost.h"
#include "ui/roles/RolesHost.h"
#include "ui/skins/SkinsHost.h"

#include <QObject>

class DesktopView;

// The main window as the host of every area page: one per window, its child.
class DesktopModuleHost final : public QObject,
                                public TaskListHost,
                                public RolesHost,
                                public CustomizeHost,
                                public LibraryHost,
                                public ReviewHost,
                                public ProjectsHost,
                                public SkinsHost {
    Q_OBJECT

public:
    // The window's host, made on first use.
    static DesktopModuleHost& of(DesktopView& view);

    Workspace& workspace() const override;
    InterfaceSettings& settings() const override;
    SkinPalette ink() const override;
    QWidget* window() const override;
    const ModuleRegistry& modules() const override;
    QObject* lifetime() override;
    void onStateChanged(QObject* receiver, std::function<void()> slot) const override;

    TaskHistoryFilter taskFilter() const override;

    // An empty id stands for the roles page with no role chosen.
    std::optional<QUuid> roleID() const override;
    void setRoleID(std::optional<QUuid> id) override;
    QString roleQuery() const override;
    void setRoleQuery(const QString& query) override;
    void openArea(Area area) override;

    CustomizationSelection customization() const override;
    void setCustomization(CustomizationSelection selection) override;

    // Check for null before use: DesktopView itself treats having no library as a normal state.
    LibrarySpaceStore* library() const override;

    void pickFolder() override;

    void startProjectChat(const LocalProject& project) override;

    AppSkin skin() const override;
    void setSkin(const AppSkin& skin) override;
    QList<AppSkin> skinCatalog() const override;

private:
    explicit DesktopModuleHost(DesktopView& view);

    // A reference cannot be reseated or cleared, so the host must not be used after its window has
    // gone.
    DesktopView& m_view;
};
