#pragma once

#include <QWidget>

class ChatSidebar;
class DesktopView;
class NavigationRail;
class QHBoxLayout;

// The column between the window edge and the work column: the rail in the
// software-engineering layout, then the sidebar of the current module.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarView(DesktopView& view, QWidget* parent = nullptr);
    void rebuild();
    ChatSidebar* chatSidebar() const { return m_chat; }
    // Null until the engineering layout first shows it.
    NavigationRail* rail() const { return m_rail; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* taskSidebar();
    QWidget* projectSidebar();

    DesktopView& m_view;
    QHBoxLayout* m_layout = nullptr;
    NavigationRail* m_rail = nullptr;
    ChatSidebar* m_chat = nullptr;
    QWidget* m_module = nullptr;
};
