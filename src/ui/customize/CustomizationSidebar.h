#pragma once

#include "mcp/CustomizationSelection.h"
#include "mcp/MCPServer.h"

#include <QWidget>
#include <functional>
#include <optional>

class CustomizationNavigation;
class DriveLibraryAccount;
class MCPTools;
class QVBoxLayout;

// The customization module's sidebar: its title with the search button, the
// entries "插件" and "技能", and under "已安装" the connected built-in plugins
// and the discovered servers by name.
class CustomizationSidebar : public QWidget {
    Q_OBJECT

public:
    CustomizationSidebar(CustomizationNavigation& navigation, MCPTools& tools, DriveLibraryAccount& drive,
                         QWidget* parent = nullptr);

    // The discovered servers (a missing flag counts when tools are listed), by name as
    // a file browser sorts them: locale-aware, case-insensitive, digits by value; stable.
    static QList<MCPServer> installed(const QList<MCPServer>& servers);

private:
    void rebuild();
    QWidget* row(const QString& title, const CustomizationSelection& selection, QWidget* icon);

    CustomizationNavigation& m_navigation;
    MCPTools& m_tools;
    DriveLibraryAccount& m_drive;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

// Keeps a navigation's selection pointing at something that exists: a server
// removed from the registry, the browser plugin switched off or the drive
// disconnected sends a selection of theirs back to the catalog with an empty
// search text. Only changes after it was made count.
class CustomizationUpkeep : public QObject {
    Q_OBJECT

public:
    CustomizationUpkeep(CustomizationNavigation& navigation, MCPTools& tools, DriveLibraryAccount& drive,
                        QObject* parent = nullptr);
    // Whether the sidebar is on screen; while it is not, nothing is reset.
    void setActive(std::function<bool()> active) { m_active = std::move(active); }

private:
    void reset(CustomizationSelection::Kind kind, const std::function<bool(const CustomizationSelection&)>& gone);

    CustomizationNavigation& m_navigation;
    MCPTools& m_tools;
    DriveLibraryAccount& m_drive;
    QList<QUuid> m_ids;
    bool m_browser = false;
    bool m_driveConnected = false;
    std::function<bool()> m_active;
};
