#pragma once

#include <QWidget>

class DesktopView;

// The 45-point strip above the work area of every module but the chat:
// sidebar toggle, way back to the chat, the workspace menu and, on the skins
// page, a back button.
class ModuleTitleStrip : public QWidget {
    Q_OBJECT

public:
    explicit ModuleTitleStrip(DesktopView& view, QWidget* parent = nullptr);
    void rebuild();

private:
    DesktopView& m_view;
};
