/*
 * Shows the settings center in a dialog that is made at the first opening and only hidden
 * afterwards. open(), close(), the view's stateChanged and the dialog's finished signal all lead
 * to apply(), which stores the new state and then brings view and dialog in line with it. Openings
 * can also come from two flags of the workspace, through their change signals or, for a flag set
 * early, through the window's first show event. Closing clears those flags again.
 */
#include "ui/window/SettingsSheet.h"

#include "provider/ModelSelection.h"
#include "store/Workspace.h"
#include "ui/settings/RelayQuotaMonitor.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/settings/SettingsChromeRow.h"
#include "ui/customize/CustomizeModule.h"
#include "ui/skins/AppSkinPage.h"
#include "ui/window/DesktopModuleHost.h"
#include "ui/window/DesktopView.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QTimer>
#include <QVBoxLayout>

SettingsSheet::SettingsSheet(Workspace& workspace, InterfaceSettings& interface, QWidget* window,
                             std::function<void(const QUuid&)> openArchive, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_interface(interface), m_window(window),
      m_openArchive(std::move(openArchive)), m_monitor(std::make_unique<RelayQuotaMonitor>())
{
    // Only a raised flag opens the sheet. apply() lowers it on closing, and that change must not
    // open the sheet again.
    connect(&workspace, &Workspace::showConnectionsChanged, this, [this] {
        if (m_workspace.showConnections())
            open(SettingsPage::connections);
    });
    connect(&workspace, &Workspace::showAccessChanged, this, [this] {
        if (m_workspace.showAccess())
            open(SettingsPage::access);
    });
    // A request already made when the window first appears opens the sheet then.
    if (window)
        window->installEventFilter(this);
}

bool SettingsSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // The filter serves the first show only. The opening waits for the next turn of the event
        // loop, so the dialog is not opened from inside the window's show event. A sheet already
        // open by then keeps its page, and connections goes before access when both are requested.
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (m_state.isPresented)
                return;
            if (m_workspace.showConnections())
                open(SettingsPage::connections);
            else if (m_workspace.showAccess())
                open(SettingsPage::access);
        });
    }
    return QObject::eventFilter(watched, event);
}

SettingsSheet::~SettingsSheet()
{
    // Deleted before the members are destroyed, because the view inside was given a raw pointer to
    // m_monitor. The pointer is already null when the parent window took the dialog with it.
    delete m_dialog;
}

void SettingsSheet::ensureView()
{
    if (m_dialog)
        return;
    m_dialog = new QDialog(m_window);
    m_dialog->setObjectName(QStringLiteral("SettingsSheet"));
    m_dialog->setWindowTitle(QStringLiteral("设置"));
    m_dialog->setWindowModality(Qt::WindowModal);
    // Picks up commands registered before the dialog existed; addAppCommand() adds later ones
    // directly. Actions destroyed in the meantime read as null and are skipped.
    for (const QPointer<QAction>& command : m_appCommands)
        if (command)
            m_dialog->addAction(command);
    auto* layout = new QVBoxLayout(m_dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    SettingsCenterView::Services services{&m_workspace, &m_workspace.connections(), &m_workspace.models(),
                                          m_monitor.get(), &m_interface, m_openArchive};
    m_view = new SettingsCenterView(services, m_state, SkinPalette::classic(), m_dialog);
    layout->addWidget(m_view);
    // The skins page acts on the main window's skin binding.
    if (m_window)
        if (QPointer<DesktopView> desktop = m_window->findChild<DesktopView*>())
            m_view->setPageMaker(SettingsPage::skins, [desktop]() -> QWidget* {
                // Tested when the maker runs, since the DesktopView may be gone by then.
                return desktop ? new AppSkinPage(AppSkinPage::binding(DesktopModuleHost::of(*desktop))) : nullptr;
            });
    m_view->setPageMaker(SettingsPage::extensions, [this] { return extensionsPage(); });
    m_dialog->setFixedSize(m_view->size());
    connect(m_view, &SettingsCenterView::stateChanged, this, &SettingsSheet::apply);
    // Closing the window by the window manager is the same as the close button.
    connect(m_dialog, &QDialog::finished, this, [this] {
        // close() lowers the flag before it hides the dialog, so a finished signal that arrives
        // after it does not close a second time.
        if (m_state.isPresented)
            close();
    });
}

// The extensions page: the Chrome row, a divider, then the MCP servers, whose
// "完成" closes the settings.
QWidget* SettingsSheet::extensionsPage()
{
    auto* extensions = new QWidget;
    auto* column = new QVBoxLayout(extensions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const SkinPalette ink = SkinPalette::classic();
    column->addWidget(new SettingsChromeRow(ChromeTabPlugin::Setup::standard(), ink));
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(ink.line.name()));
    column->addWidget(divider);
    // Without a servers page the stretch keeps the row and the divider at the top.
    if (QWidget* servers = customizemodule::settingsPage([this] { close(); }))
        column->addWidget(servers, 1);
    else
        column->addStretch(1);
    return extensions;
}

void SettingsSheet::addAppCommand(QAction* command)
{
    m_appCommands.append(command);
    if (m_dialog)
        m_dialog->addAction(command);
}

void SettingsSheet::open(SettingsPage page)
{
    apply(SettingsCenterState::opened(page));
}

void SettingsSheet::close()
{
    SettingsCenterState closed = m_state;
    closed.isPresented = false;
    apply(closed);
}

void SettingsSheet::apply(const SettingsCenterState& state)
{
    // Read before m_state is overwritten: the clearing work at the end must run only on the step
    // from shown to closed.
    const bool wasPresented = m_state.isPresented;
    m_state = state;
    if (state.isPresented) {
        ensureView();
        // A change reported by the view itself is normally in it already, and the comparison keeps
        // it from being written back.
        if (!(m_view->state() == state))
            m_view->setState(state);
        if (!m_dialog->isVisible())
            m_dialog->open();
        return;
    }
    // Closing updates an existing view but never makes one, so closing a sheet that was not opened
    // yet builds nothing.
    if (m_view && !(m_view->state() == state))
        m_view->setState(state);
    if (m_dialog && m_dialog->isVisible())
        m_dialog->hide();
    if (wasPresented) {
        // The requests that opened it are answered, and a choice the settings made unusable is replaced.
        if (m_workspace.showConnections())
            m_workspace.setShowConnections(false);
        if (m_workspace.showAccess())
            m_workspace.setShowAccess(false);
        m_workspace.models().refreshChoice();
    }
}
