/*
 * Declares an adapter that lets the composer work against the ComposerHost interface instead of
 * DesktopView.
 */
#pragma once

#include "ui/composer/ComposerHost.h"

class DesktopView;

// The main window as the composer card's host.
class DesktopComposerHost final : public ComposerHost {
public:
    explicit DesktopComposerHost(DesktopView& view) : m_view(view) {}

    Workspace& workspace() const override;
    SkinPalette ink() const override;
    InterfaceSettings& settings() const override;
    bool browserPluginConnected() const override;
    void openBrowser() override;
    void openCustomization(const CustomizationSelection& selection) override;

private:
    // Held by reference and not owned, so the view must outlive this host.
    DesktopView& m_view;
};
