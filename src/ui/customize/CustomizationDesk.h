#pragma once

#include "ui/customize/PluginCatalogDesk.h"
#include "ui/kit/SkinPalette.h"

#include <QUrl>
#include <QWidget>
#include <optional>

class Browser;
class CustomizationNavigation;
class Workspace;

// The customization module's work area: the skill desk for "技能", the plugin
// catalog desk (and its detail pages) for every other selection.
class CustomizationDesk : public QWidget {
    Q_OBJECT

public:
    CustomizationDesk(CustomizationNavigation& navigation, Workspace& workspace, PluginCatalogDesk::Services services,
                      SkinPalette ink, QWidget* parent = nullptr);

    QWidget* shown() const { return m_shown; }

    // Puts a skill's prompt into the composer of a fitting conversation: the
    // shown one when it is not archived, belongs to the active project and
    // (for a project skill) works in that folder; otherwise a new one.
    static void useSkill(Workspace& workspace, const QString& prompt, const std::optional<QString>& folder);
    // Shows the chat with the in-app browser docked; an address opens in a new tab when a page is open.
    static void openBrowser(Workspace& workspace, Browser& browser, const std::optional<QUrl>& address);

private:
    void sync();

    CustomizationNavigation& m_navigation;
    Workspace& m_workspace;
    PluginCatalogDesk::Services m_services;
    SkinPalette m_ink;
    QWidget* m_shown = nullptr;
    bool m_showsSkills = false;
};
