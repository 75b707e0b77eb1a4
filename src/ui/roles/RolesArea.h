#pragma once

#include "roles/records/GPTProfile.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class ModuleRegistry;
class DesktopView;
class MoreGPTEditor;

// The roles area "机器人" of the main window: its sidebar and its work page
// (the selected role's detail), and the role editor as the window's sheet.
class RolesArea {
public:
    // Registers the sidebar and the page with the module registry (once).
    static void registerModule(ModuleRegistry& modules);

    // What the new-group button asks of the window: the group-chat creation
    // sheet, which the group chats part installs; none: the button does nothing.
    static void setGroupCreation(std::function<void(DesktopView& view)> open);
    static void requestGroupCreation(DesktopView& view);
    // The group chat sheet over the window, with every role.
    static void openGroupCreator(DesktopView& view);

    // Opens the editor on a role (new: not yet listed) as the window's sheet.
    static MoreGPTEditor* openEditor(DesktopView& view, const GPTProfile& profile, bool existing);

    static QWidget* sidebar(DesktopView& view, QWidget* parent);
    static QWidget* page(DesktopView& view, QWidget* parent);
};

// The work page: rebuilt whenever the window's state or the history changes.
class RolesPage : public QWidget {
    Q_OBJECT
public:
    RolesPage(DesktopView& view, QWidget* parent = nullptr);
    void rebuild();

private:
    DesktopView& m_view;
    QPointer<QWidget> m_detail;
};
