#pragma once

#include "roles/records/GPTProfile.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class ModuleRegistry;
class RolesHost;
class MoreGPTEditor;

// The roles area "机器人" of the main window: its sidebar and its work page
// (the selected role's detail), and the role editor as the window's sheet.
class RolesArea {
public:
    // Registers the sidebar and the page with the module registry (once).
    static void registerModule(ModuleRegistry& modules);

    // What the new-group button asks of the window: the group-chat creation sheet.
    static void requestGroupCreation(RolesHost& host);
    // The group chat sheet over the window, with every role.
    static void openGroupCreator(RolesHost& host);

    // Opens the editor on a role (new: not yet listed) as the window's sheet.
    static MoreGPTEditor* openEditor(RolesHost& host, const GPTProfile& profile, bool existing);

    static QWidget* sidebar(RolesHost& host, QWidget* parent);
    static QWidget* page(RolesHost& host, QWidget* parent);
};

// The work page: rebuilt whenever the window's state or the history changes.
class RolesPage : public QWidget {
    Q_OBJECT
public:
    RolesPage(RolesHost& host, QWidget* parent = nullptr);
    void rebuild();

private:
    RolesHost& m_host;
    QPointer<QWidget> m_detail;
};
