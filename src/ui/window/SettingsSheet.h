#pragma once

#include "ui/settings/SettingsCenterView.h"
#include "ui/settings/SettingsPage.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class InterfaceSettings;
class QAction;
class QWidget;
class RelayQuotaMonitor;
class Workspace;

// The settings center shown as a window-modal sheet over the main window. It
// owns the window's state record: opening assigns the whole record, closing
// keeps the page and the query. The workspace's requests to show the
// connections or access settings open the matching page.
class SettingsSheet : public QObject {
    Q_OBJECT
public:
    SettingsSheet(Workspace& workspace, InterfaceSettings& interface, QWidget* window,
                  std::function<void(const QUuid&)> openArchive, QObject* parent = nullptr);
    ~SettingsSheet() override;

    void open(SettingsPage page);
    void close();
    // Commands of the app (quit) whose shortcuts also work while the sheet,
    // which blocks the main window and its menu bar, is in front.
    void addAppCommand(QAction* command);
    const SettingsCenterState& state() const { return m_state; }
    SettingsCenterView* view() const { return m_view; }
    QDialog* dialog() const { return m_dialog; }
    RelayQuotaMonitor& monitor() const { return *m_monitor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const SettingsCenterState& state);
    void ensureView();
    QWidget* extensionsPage();

    Workspace& m_workspace;
    InterfaceSettings& m_interface;
    QPointer<QWidget> m_window;
    std::function<void(const QUuid&)> m_openArchive;
    std::unique_ptr<RelayQuotaMonitor> m_monitor;
    SettingsCenterState m_state;
    QPointer<QDialog> m_dialog;
    QPointer<SettingsCenterView> m_view;
    QList<QPointer<QAction>> m_appCommands;
};
