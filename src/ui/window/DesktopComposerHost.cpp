/*
 * Answers the composer's requests by passing them on to the DesktopView, from which workspace,
 * colours and settings are read anew at each call.
 */
#include "ui/window/DesktopComposerHost.h"

#include "ui/window/DesktopView.h"

Workspace& DesktopComposerHost::workspace() const
{
    return m_view.workspace();
}

SkinPalette DesktopComposerHost::ink() const
{
    return m_view.ink();
}

InterfaceSettings& DesktopComposerHost::settings() const
{
    return m_view.settings();
}

bool DesktopComposerHost::browserPluginConnected() const
{
    const auto& connected = m_view.services().browserPluginConnected;
    // The callback may be unset, which counts as not connected and must be tested before the call.
    return connected && connected();
}

void DesktopComposerHost::openBrowser()
{
    m_view.setBrowserDocked(true);
}

void DesktopComposerHost::openCustomization(const CustomizationSelection& selection)
{
    m_view.setCustomization(selection);
    m_view.openArea(Area::customize);
}
