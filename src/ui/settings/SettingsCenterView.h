#pragma once

#include "ui/settings/SettingsPage.h"
#include "ui/kit/SkinPalette.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>

class AccountRailTrigger;
class Connections;
class InterfaceSettings;
class ModelSelection;
class ModelsIslandView;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class RelayQuotaMonitor;
class Workspace;

// The settings window (840 x 560): a searchable page list on the left, the
// chosen page on the right. The host owns the state; every change goes out
// through stateChanged and comes back through setState.
class SettingsCenterView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        Workspace* workspace = nullptr;
        Connections* connections = nullptr;
        ModelSelection* selection = nullptr;
        RelayQuotaMonitor* monitor = nullptr;
        InterfaceSettings* interface = nullptr;
        std::function<void(const QUuid&)> openArchive;
    };

    SettingsCenterView(Services services, SettingsCenterState state, SkinPalette ink = SkinPalette::classic(),
                       QWidget* parent = nullptr);

    const SettingsCenterState& state() const { return m_state; }
    void setState(const SettingsCenterState& state);
    // The page bodies that later subsystems bring (skins gallery, MCP settings, system permissions).
    void setPageBody(SettingsPage page, QWidget* body);
    // A page body made when the page is first shown.
    void setPageMaker(SettingsPage page, std::function<QWidget*()> make);

    QLineEdit* searchField() const { return m_search; }
    QWidget* currentBody() const;
    QString heading() const;
    QList<SettingsPage> listedPages() const { return m_state.matches(); }
    // Null until the connections page is first shown.
    ModelsIslandView* modelsIsland() const { return m_island; }
    AccountRailTrigger* accountTrigger() const { return m_account; }

signals:
    void stateChanged(const SettingsCenterState& state);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeCenter();
    void change(const SettingsCenterState& state);
    void refresh();
    QWidget* scrolled(QWidget* page);
    void placeBody(SettingsPage page, QWidget* body);
    QWidget* bodyOf(SettingsPage page);

    Services m_services;
    SettingsCenterState m_state;
    SkinPalette m_ink;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_pageList = nullptr;
    AccountRailTrigger* m_account = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_heading = nullptr;
    QStackedWidget* m_bodies = nullptr;
    QWidget* m_empty = nullptr;
    QHash<int, QWidget*> m_pages;
    QHash<int, std::function<QWidget*()>> m_makers;
    ModelsIslandView* m_island = nullptr;
};
