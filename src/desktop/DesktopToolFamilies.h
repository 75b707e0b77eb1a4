#pragma once

#include "base/RunContext.h"
#include "desktop/DesktopApps.h"
#include "desktop/WindowText.h"
#include "tools/ToolFamily.h"

#include <QImage>
#include <functional>
#include <optional>

// What the two desktop families need of the turn around them.
struct DesktopToolServices {
    DesktopApps* apps = nullptr;
    WindowText* windowText = nullptr;
    // Waits for a desktop permission for the run; required.
    std::function<QCoro::Task<>(RunContext context, DesktopPermission permission, QString target)> authorize;
    // A desktop step's target and, once captured, its window picture, for
    // the live monitor; a step awaits its captured frame before it ends.
    // None: the frames go nowhere.
    std::function<QCoro::Task<>(const RunContext& context, const VisualTarget& target,
                                const std::optional<QImage>& image)>
        updateDesktopFrame;
};

// list_apps, open_app, inspect_window, press_button, fill_app_field; after a
// step that named a target, its window is captured silently for the monitor.
class DesktopToolFamily : public ToolFamily {
public:
    explicit DesktopToolFamily(DesktopToolServices services) : m_services(std::move(services)) {}

    ToolPlace place() const override { return ToolPlace::desktop; }
    bool handles(const QString& name) const override { return DesktopApps::handles(name); }
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

private:
    DesktopToolServices m_services;
};

// read_window_text.
class WindowTextToolFamily : public ToolFamily {
public:
    explicit WindowTextToolFamily(DesktopToolServices services) : m_services(std::move(services)) {}

    ToolPlace place() const override { return ToolPlace::windowText; }
    bool handles(const QString& name) const override { return name == u"read_window_text"; }
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

private:
    DesktopToolServices m_services;
};
