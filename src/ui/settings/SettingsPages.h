#pragma once

#include "base/Access.h"
#include "ui/kit/SkinPalette.h"

#include <QUuid>
#include <QWidget>
#include <functional>

class InterfaceSettings;
class Workspace;
class QVBoxLayout;

namespace settingspages {
// The settings center's own titles and explanations of the access modes.
QString accessTitle(Access access);
QString accessExplanation(Access access);
}  // namespace settingspages

// The general page: layout cards, the access picker, the composer choices.
class SettingsGeneralPage : public QWidget {
    Q_OBJECT
public:
    SettingsGeneralPage(Workspace& workspace, InterfaceSettings& interface, SkinPalette ink, std::function<void()> showAccess,
                        QWidget* parent = nullptr);

private:
    void rebuild();

    Workspace& m_workspace;
    InterfaceSettings& m_interface;
    SkinPalette m_ink;
    std::function<void()> m_showAccess;
    QVBoxLayout* m_column = nullptr;
};

// The access page: one row per access mode, then the system permissions.
class SettingsAccessPage : public QWidget {
    Q_OBJECT
public:
    SettingsAccessPage(Workspace& workspace, SkinPalette ink, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }

private:
    void rebuild();

    Workspace& m_workspace;
    SkinPalette m_ink;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_modes = nullptr;
};

// The archived conversations with "打开查看" and "恢复".
class SettingsArchivePage : public QWidget {
    Q_OBJECT
public:
    SettingsArchivePage(Workspace& workspace, SkinPalette ink, std::function<void(const QUuid&)> openArchive,
                        QWidget* parent = nullptr);

private:
    void rebuild();

    Workspace& m_workspace;
    SkinPalette m_ink;
    std::function<void(const QUuid&)> m_openArchive;
};
